#include "mcp/verifier.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "sample_fingerprint.hpp"

namespace pemtic::mcp {
namespace {

using testing::sampleFingerprint;
using ::testing::UnorderedElementsAre;

MCPToolManifest tool(const std::string& name, const std::string& description = "d") {
    return {name, description, "in-" + name, ""};
}

MCPToolProbe probeOf(const std::string& name) {
    MCPToolProbe p;
    p.ToolName = name;
    p.ResponseHash = "h-" + name;
    p.ResponseStructure = "text";
    p.ContentTypes = {"text"};
    return p;
}

// Three tools with probes, timings above zero, standard error codes.
MCPFingerprint threeTools() {
    MCPFingerprint fp;
    fp.ServerInfo = {"srv", "1.0"};
    fp.ProtocolVersion = "2025-06-18";
    for (const char* n : {"a", "b", "c"}) {
        fp.ToolManifest.push_back(tool(n));
        fp.ToolProbes.push_back(probeOf(n));
    }
    fp.TimingProfile.InitializeMs = 100;
    fp.TimingProfile.AvgToolCallMs = 10;
    fp.ErrorProfile.InvalidMethodCode = -32601;
    return fp;
}

TEST(MCPVerifier, IdenticalFingerprints) {
    const MCPFingerprint fp = sampleFingerprint();
    const auto r = NewMCPVerifier().Verify(fp, fp);
    EXPECT_TRUE(r.IsAuthentic);
    EXPECT_EQ(r.Details[MCPAspect::ServerInfo], 1);
    EXPECT_EQ(r.Details[MCPAspect::Manifest], 1);
    EXPECT_EQ(r.Details[MCPAspect::Behavioral], 1);
    EXPECT_EQ(r.Details[MCPAspect::Timing], 1);
    EXPECT_EQ(r.Details[MCPAspect::ErrorProfile], 1);
    EXPECT_DOUBLE_EQ(r.Details.DeviationScore, 0);
    EXPECT_DOUBLE_EQ(r.MatchPercentage, 100);
    EXPECT_EQ(r.ConfidenceScore, 99.9);
    EXPECT_TRUE(r.Anomalies.empty());
}

TEST(MCPVerifier, EmptyFingerprintsScoreOne) {
    const auto d = NewMCPVerifier().compareFingerprints(MCPFingerprint{}, MCPFingerprint{});
    EXPECT_EQ(d[MCPAspect::ServerInfo], 1);
    EXPECT_EQ(d[MCPAspect::Manifest], 1);
    EXPECT_EQ(d[MCPAspect::Behavioral], 1);
    EXPECT_EQ(d[MCPAspect::Timing], 1);
    EXPECT_EQ(d[MCPAspect::ErrorProfile], 1);
}

TEST(MCPVerifier, AddedTool) {
    const MCPFingerprint base = threeTools();
    MCPFingerprint current = base;
    current.ToolManifest.push_back(tool("d"));
    current.ToolProbes.push_back(probeOf("d"));
    const auto r = NewMCPVerifier().Verify(base, current);
    EXPECT_DOUBLE_EQ(r.Details[MCPAspect::Manifest], 0.75);
    EXPECT_DOUBLE_EQ(r.Details[MCPAspect::Behavioral], 0.75);
    EXPECT_NEAR(r.MatchPercentage, 85.0, 1e-9);
    EXPECT_FALSE(r.IsAuthentic);
    EXPECT_EQ(r.Anomalies,
              (std::vector<std::string>{"new tool appeared: \"d\"", "significant tool manifest deviation"}));
}

TEST(MCPVerifier, RemovedToolsAndChangedIdentity) {
    MCPFingerprint base = threeTools();
    MCPFingerprint current = base;
    current.ServerInfo = {"other", "2.0"};
    current.ProtocolVersion = "2025-03-26";
    current.ToolManifest = {tool("a")};
    current.ToolProbes = {probeOf("a")};
    const auto r = NewMCPVerifier().Verify(base, current);
    EXPECT_EQ(r.Details[MCPAspect::ServerInfo], 0);
    EXPECT_FALSE(r.IsAuthentic);
    ASSERT_GE(r.Anomalies.size(), 4u);
    EXPECT_EQ(r.Anomalies[0], "server name changed: \"srv\" -> \"other\"");
    EXPECT_EQ(r.Anomalies[1], "server version changed: \"1.0\" -> \"2.0\"");
    EXPECT_THAT(std::vector<std::string>(r.Anomalies.begin() + 2, r.Anomalies.begin() + 4),
                UnorderedElementsAre("tool removed: \"b\"", "tool removed: \"c\""));
    EXPECT_EQ(std::vector<std::string>(r.Anomalies.begin() + 4, r.Anomalies.end()),
              (std::vector<std::string>{"significant tool manifest deviation",
                                        "tool behavioral responses changed significantly"}));
}

TEST(MCPVerifier, ChangedDescription) {
    MCPFingerprint base;
    base.ToolManifest = {tool("a", "first"), tool("b", "second")};
    MCPFingerprint current = base;
    current.ToolManifest[1].Description = "changed";
    const auto r = NewMCPVerifier().Verify(base, current);
    EXPECT_DOUBLE_EQ(r.Details[MCPAspect::Manifest], 11.0 / 12);
    EXPECT_FALSE(r.IsAuthentic);       // below 0.95
    EXPECT_TRUE(r.Anomalies.empty());  // but not below 0.8

    current.ToolManifest[1].Description = "";  // one side empty: no half point
    EXPECT_DOUBLE_EQ(compareManifest(base.ToolManifest, current.ToolManifest), (1 + 2.0 / 3) / 2);
}

TEST(MCPVerifier, ManifestOutputSchemaAndDuplicates) {
    std::vector<MCPToolManifest> a = {{"t", "x", "in", "out"}};
    std::vector<MCPToolManifest> b = {{"t", "x", "in", "out2"}};
    EXPECT_DOUBLE_EQ(compareManifest(a, b), 3.0 / 4);
    b[0].OutputSchemaHash = "";
    EXPECT_DOUBLE_EQ(compareManifest(a, b), 3.0 / 4);
    // A later entry of the same name replaces the earlier one.
    std::vector<MCPToolManifest> twice = {{"t", "old", "zz", ""}, {"t", "x", "in", "out"}};
    EXPECT_DOUBLE_EQ(compareManifest(twice, a), 1);
    EXPECT_DOUBLE_EQ(compareManifest({}, a), 0);
}

TEST(MCPVerifier, BehaviourScores) {
    MCPToolProbe failed;
    failed.ToolName = "t";
    failed.IsError = true;
    failed.ResponseStructure = "error";
    failed.ResponseHash = "same error text";
    EXPECT_DOUBLE_EQ(compareBehavioral({failed}, {failed}), 1);

    MCPToolProbe a = probeOf("t");
    MCPToolProbe b = a;
    b.ContentTypes = {"text", "image"};
    b.ResponseStructure = "text+image";
    b.ResponseHash = "other";
    // structure 0, types 1/2, flag 1, hash 0
    EXPECT_DOUBLE_EQ(compareBehavioral({a}, {b}), 0.25 * 1.5);
}

TEST(MCPVerifier, Timing) {
    struct Case {
        double initA, initB, avgA, avgB;
        double want;
    };
    const Case cases[] = {
        {100, 300, 10, 10, (1.0 / 3 + 1) / 2},
        {100, 1000, 10, 100, 0.1},
        {0, 0, 0, 0, 1},
        {0, 50, 0, 0, 0},
        {0, 0, 20, 10, 0.5},
    };
    for (const auto& c : cases) {
        MCPTimingProfile a, b;
        a.InitializeMs = c.initA;
        b.InitializeMs = c.initB;
        a.AvgToolCallMs = c.avgA;
        b.AvgToolCallMs = c.avgB;
        a.ToolsListMs = 1;  // not compared
        b.MaxToolCallMs = 999;
        EXPECT_NEAR(compareTiming(a, b), c.want, 1e-12) << c.initA << " " << c.initB;
    }

    MCPFingerprint base = threeTools();
    MCPFingerprint slower = base;
    slower.TimingProfile.InitializeMs = 300;
    auto r = NewMCPVerifier().Verify(base, slower);
    EXPECT_NEAR(r.Details[MCPAspect::Timing], 0.667, 0.001);
    EXPECT_TRUE(r.IsAuthentic);

    slower.TimingProfile.InitializeMs = 1000;
    slower.TimingProfile.AvgToolCallMs = 100;
    r = NewMCPVerifier().Verify(base, slower);
    EXPECT_NEAR(r.Details[MCPAspect::Timing], 0.1, 1e-12);
    EXPECT_FALSE(r.IsAuthentic);
    EXPECT_EQ(r.Anomalies,
              std::vector<std::string>{"timing profile anomaly (init: 100ms->1000ms, avg tool: 10ms->100ms)"});
}

TEST(MCPVerifier, ErrorProfile) {
    MCPErrorProfile a, b;
    a.InvalidMethodCode = -32601;
    b.InvalidMethodCode = -32601;
    b.InvalidParamsCode = -32602;
    a.InvalidMethodMessage = "different messages do not count";
    EXPECT_DOUBLE_EQ(compareErrorProfile(a, b), 0.5);

    MCPFingerprint base = threeTools();
    MCPFingerprint current = base;
    current.ErrorProfile = b;
    const auto r = NewMCPVerifier().Verify(base, current);
    EXPECT_EQ(r.Anomalies, std::vector<std::string>{"error handling behavior changed"});
    EXPECT_FALSE(r.IsAuthentic);
}

TEST(MCPVerifier, ThresholdsAreInclusive) {
    // A behaviour score of 4/6, and a threshold of exactly that value, passes.
    MCPFingerprint base = threeTools();
    base.ToolProbes.push_back(probeOf("d"));
    base.ToolProbes.push_back(probeOf("e"));
    MCPFingerprint current = base;
    current.ToolProbes.back().ToolName = "f";  // e gone, f new: 4 of 6 names match
    const auto d = NewMCPVerifier().compareFingerprints(base, current);
    EXPECT_DOUBLE_EQ(d[MCPAspect::Behavioral], 4.0 / 6);

    MCPVerifier v = NewMCPVerifier();
    v.Thresholds[verification::row(MCPAspect::Behavioral)] = 4.0 / 6;
    EXPECT_TRUE(v.Verify(base, current).IsAuthentic);
}

}  // namespace
}  // namespace pemtic::mcp
