#include "mcp/report.hpp"

#include <gtest/gtest.h>

#include <sstream>

#include "mcp/fingerprint_file.hpp"
#include "sample_fingerprint.hpp"

namespace pemtic::mcp {
namespace {

using testing::sampleFingerprint;

std::string fingerprintText(const MCPFingerprint& fp) {
    std::ostringstream out;
    printMCPFingerprint(fp, false, out);
    return out.str();
}

TEST(MCPReport, FingerprintText) {
    MCPFingerprint fp = sampleFingerprint();
    fp.GeneratedAt = core::Time::fromUnix(1'765'700'000, 987'000'000, 3600);
    EXPECT_EQ(fingerprintText(fp),
              "MCP Server Fingerprint\n"
              "  Server:     weather v3.2.1\n"
              "  Protocol:   2025-06-18\n"
              "  Tools:      2\n"
              "  Probes:     2\n"
              "  Hash:       " +
                  fp.CryptographicHash.substr(0, 32) +
                  "...\n"
                  "  Confidence: 99.9%\n"
                  "  Generated:  2025-12-14T09:13:20+01:00\n"
                  "\n"
                  "  Tool Manifest:\n"
                  "    - forecast: Forecast for a <city> & region\n"
                  "    - alerts\n");
}

TEST(MCPReport, FingerprintTextShortFields) {
    MCPFingerprint fp;
    fp.CryptographicHash = std::string(32, 'a');
    fp.ConfidenceScore = 50;
    EXPECT_EQ(fingerprintText(fp),
              "MCP Server Fingerprint\n"
              "  Server:      v\n"
              "  Protocol:   \n"
              "  Tools:      0\n"
              "  Probes:     0\n"
              "  Hash:       " +
                  std::string(32, 'a') +
                  "\n"
                  "  Confidence: 50.0%\n"
                  "  Generated:  0001-01-01T00:00:00Z\n");
}

TEST(MCPReport, LongDescriptionsAreCut) {
    struct Case {
        std::string description;
        std::string shown;
    };
    const std::string sixty(60, 'x');
    const std::string sixtyOne = std::string(57, 'y') + "zzzz";
    // "é" is two bytes and would be split at byte 57: the cut steps back before it.
    const std::string accented = std::string(56, 'a') + "é" + std::string(10, 'b');
    const Case cases[] = {
        {sixty, sixty},
        {sixtyOne, std::string(57, 'y') + "..."},
        {accented, std::string(56, 'a') + "..."},
    };
    for (const auto& c : cases) {
        MCPFingerprint fp;
        fp.ToolManifest = {{"t", c.description, "", ""}};
        const std::string text = fingerprintText(fp);
        EXPECT_TRUE(text.ends_with("\n  Tool Manifest:\n    - t: " + c.shown + "\n")) << text;
    }
}

TEST(MCPReport, FingerprintJsonIsTheFileForm) {
    const MCPFingerprint fp = sampleFingerprint();
    std::ostringstream out;
    printMCPFingerprint(fp, true, out);
    EXPECT_EQ(out.str(), encodeMCPFingerprintFile(fp).value());
}

MCPVerificationResult sampleResult() {
    MCPVerificationResult r;
    r.IsAuthentic = false;
    r.MatchPercentage = 85.00000000000001;
    r.ConfidenceScore = 85.00000000000001;
    r.Anomalies = {"new tool appeared: \"d\"", "significant tool manifest deviation"};
    r.Timestamp = core::Time::fromUnix(1'765'700'000, 500'000'000, -5 * 3600);
    r.Details = {{1, 0.75, 0.75, 0.9876, 1}, 0.15};
    return r;
}

TEST(MCPReport, VerificationText) {
    std::ostringstream out;
    printMCPVerification(sampleResult(), out);
    EXPECT_EQ(out.str(),
              "\nMCP Verification: NOT AUTHENTIC\n"
              "  Confidence Score: 85.0%\n"
              "  Match Percentage: 85.0%\n"
              "\n  Detailed Analysis:\n"
              "    Server Info Match:   100.0%\n"
              "    Manifest Match:      75.0%\n"
              "    Behavioral Match:    75.0%\n"
              "    Timing Match:        98.8%\n"
              "    Error Profile Match: 100.0%\n"
              "    Deviation Score:     0.150\n"
              "\n  Anomalies Detected:\n"
              "    ! new tool appeared: \"d\"\n"
              "    ! significant tool manifest deviation\n");

    MCPVerificationResult ok = sampleResult();
    ok.IsAuthentic = true;
    ok.Anomalies.clear();
    std::ostringstream clean;
    printMCPVerification(ok, clean);
    EXPECT_TRUE(clean.str().starts_with("\nMCP Verification: AUTHENTIC\n"));
    EXPECT_TRUE(clean.str().ends_with("    Deviation Score:     0.150\n\n  No anomalies detected\n"));
}

TEST(MCPReport, VerificationJson) {
    std::ostringstream out;
    printMCPVerificationJSON(sampleResult(), out);
    EXPECT_EQ(out.str(), R"({
  "is_authentic": false,
  "confidence_score": 85.00000000000001,
  "match_percentage": 85.00000000000001,
  "anomalies": [
    "new tool appeared: \"d\"",
    "significant tool manifest deviation"
  ],
  "timestamp": "2025-12-14T03:13:20.5-05:00",
  "details": {
    "server_info_match": 1,
    "manifest_match": 0.75,
    "behavioral_match": 0.75,
    "timing_match": 0.9876,
    "error_profile_match": 1,
    "deviation_score": 0.15
  }
}
)");
    MCPVerificationResult none = sampleResult();
    none.Anomalies.clear();
    auto compact = encodeMCPVerificationResult(none, 0);
    ASSERT_TRUE(compact);
    EXPECT_NE(compact->find(R"("anomalies":null,)"), std::string::npos);
}

}  // namespace
}  // namespace pemtic::mcp
