// End to end: the real pemtic binary in MCP mode against the official SDK
// server: probe and save, load and verify against the unchanged server and
// against variants with a changed description and an added tool.
#include <gtest/gtest.h>

#include <sstream>

#include "core/json_read.hpp"
#include "sample_fingerprint.hpp"
#include "sdk_peer.hpp"
#include "support/run_process.hpp"

namespace pemtic::mcp {
namespace {

using pemtic::testing::ProcessResult;
using pemtic::testing::runProcess;
using testing::SdkPeer;
using testing::TempDir;

constexpr int kDelayMs = 100;

ProcessResult runPemtic(std::vector<std::string> args) {
    args.insert(args.begin(), {"-timeout", "120"});
    return runProcess(pemtic::testing::pemticBinary(), args);
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// The event is the last line of standard output (the default sink writes there).
core::Json eventOf(const ProcessResult& r) {
    const auto all = lines(r.out);
    EXPECT_FALSE(all.empty());
    auto event = core::parseJson(all.empty() ? "" : all.back());
    EXPECT_TRUE(event) << r.out;
    return event ? *event : core::Json();
}

std::string describe(const ProcessResult& r) {
    return "status " + std::to_string(r.status) + "\n--- stdout\n" + r.out + "--- stderr\n" + r.err;
}

class McpEndToEnd : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        peer_ = std::make_unique<SdkPeer>(testing::SdkPeerOptions{.mode = "json", .delayMs = kDelayMs});
        if (!peer_->ok()) return;
        dir_ = std::make_unique<TempDir>();
        baseline_ = dir_->file("sdk-baseline.json");
        // A fresh Node.js process answers its first requests slowly; a
        // baseline taken then would make later timings look different.
        (void)runPemtic({"-siem", "none", "-mcpprobe", peer_->url()});
        probe_ = runPemtic({"-mcpprobe", peer_->url(), "-mcpsave", baseline_});
    }
    static void TearDownTestSuite() {
        peer_.reset();
        dir_.reset();
    }
    void SetUp() override {
        ASSERT_TRUE(peer_->ok()) << peer_->problem();
        ASSERT_EQ(probe_.status, 0) << describe(probe_);
    }

    static inline std::unique_ptr<SdkPeer> peer_;
    static inline std::unique_ptr<TempDir> dir_;
    static inline std::string baseline_;
    static inline ProcessResult probe_;
};

TEST_F(McpEndToEnd, ProbePrintsAndSaves) {
    EXPECT_TRUE(probe_.out.starts_with("MCP Server Fingerprint\n  Server:     pemtic-sdk-peer v1.0.0\n"))
        << describe(probe_);
    EXPECT_NE(
        probe_.out.find("\n  Tool Manifest:\n    - echo: Echoes the given text back\n    - add: Adds two numbers\n"),
        std::string::npos)
        << probe_.out;
    EXPECT_NE(probe_.err.find("msg=\"mcp fingerprint saved\""), std::string::npos) << probe_.err;
    auto saved = core::parseJson(testing::readFile(baseline_));
    ASSERT_TRUE(saved);
    EXPECT_EQ((*saved)["server_url"], peer_->url());
    EXPECT_EQ((*saved)["tool_manifest"].size(), 3u);
}

TEST_F(McpEndToEnd, UnchangedServerIsAuthentic) {
    const auto r = runPemtic({"-mcpload", baseline_, "-mcpverify", "-mcpprobe", peer_->url()});
    ASSERT_EQ(r.status, 0) << describe(r);
    EXPECT_TRUE(r.out.starts_with("\nMCP Verification: AUTHENTIC\n")) << r.out;
    EXPECT_NE(r.out.find("\n  No anomalies detected\n"), std::string::npos);
    const auto event = eventOf(r);
    EXPECT_EQ(event["source"], "ai-trelk-mcp");
    EXPECT_EQ(event["mcp_server"]["id"], "pemtic-sdk-peer/1.0.0");
    EXPECT_EQ(event["mcp_server"]["tool_count"], 3);
    EXPECT_EQ(event["verification"]["is_authentic"], true);
    EXPECT_FALSE(event["verification"].contains("anomalies"));

    // Without -mcpprobe the stored URL is used; -mcpjson prints the result as JSON.
    const auto stored = runPemtic({"-mcpload", baseline_, "-mcpverify", "-mcpjson"});
    ASSERT_EQ(stored.status, 0) << describe(stored);
    EXPECT_NE(stored.err.find("auto-applied stored MCP server URL"), std::string::npos);
    const auto all = lines(stored.out);
    std::string report;
    for (std::size_t i = 0; i + 1 < all.size(); ++i) report += all[i] + "\n";
    auto result = core::parseJson(report);
    ASSERT_TRUE(result) << stored.out;
    EXPECT_EQ((*result)["is_authentic"], true);
    EXPECT_TRUE((*result)["anomalies"].is_null());
}

TEST_F(McpEndToEnd, ChangedDescriptionIsCaught) {
    SdkPeer changed({.mode = "sse", .variant = "changed-description", .delayMs = kDelayMs});
    ASSERT_TRUE(changed.ok()) << changed.problem();
    const auto r = runPemtic({"-mcpload", baseline_, "-mcpverify", "-mcpprobe", changed.url()});
    ASSERT_EQ(r.status, 2) << describe(r);
    EXPECT_TRUE(r.out.starts_with("\nMCP Verification: NOT AUTHENTIC\n")) << r.out;
    // One of three descriptions changed: the manifest scores (2 + 2.5/3) / 3,
    // below the threshold but not low enough for a manifest anomaly.
    EXPECT_NE(r.out.find("    Manifest Match:      94.4%\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\n  No anomalies detected\n"), std::string::npos) << r.out;
    EXPECT_EQ(eventOf(r)["verification"]["is_authentic"], false);
}

TEST_F(McpEndToEnd, AddedToolIsCaught) {
    SdkPeer added({.mode = "json", .variant = "added-tool", .delayMs = kDelayMs});
    ASSERT_TRUE(added.ok()) << added.problem();
    const auto r = runPemtic({"-mcpload", baseline_, "-mcpverify", "-mcpprobe", added.url()});
    ASSERT_EQ(r.status, 2) << describe(r);
    EXPECT_TRUE(r.out.starts_with("\nMCP Verification: NOT AUTHENTIC\n")) << r.out;
    EXPECT_NE(r.out.find("    Manifest Match:      75.0%\n    Behavioral Match:    75.0%\n"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("\n  Anomalies Detected:\n    ! new tool appeared: \"reverse\"\n"
                         "    ! significant tool manifest deviation\n"),
              std::string::npos)
        << r.out;
    const auto event = eventOf(r);
    EXPECT_EQ(event["verification"]["anomalies"],
              core::Json::parse(R"(["new tool appeared: \"reverse\"", "significant tool manifest deviation"])"));
    // The event describes the baseline: three tools, whatever the live server lists now.
    EXPECT_EQ(event["mcp_server"]["tool_count"], 3);
}

TEST_F(McpEndToEnd, UsageErrors) {
    const auto none = runPemtic({"-mcpverify", "-mcpprobe", peer_->url()});
    EXPECT_EQ(none.status, 1) << describe(none);
    EXPECT_NE(none.err.find("mcp: -mcpverify requires -mcpload <baseline_fingerprint>\n"), std::string::npos);
}

TEST(McpEndToEndFiles, MalformedFingerprintFiles) {
    TempDir dir;
    struct Case {
        const char* name;
        std::string text;
        std::string wantInError;
    };
    const Case cases[] = {
        {"empty", "", "decode: "},
        {"not json", "not a fingerprint", "decode: "},
        {"missing schema_version", R"({"server_id":"a/1"})",
         "invalid fingerprint: missing required fields (schema_version, server_id)"},
        {"missing server_id", R"({"schema_version":"1.0"})",
         "invalid fingerprint: missing required fields (schema_version, server_id)"},
        {"wrong type", R"({"schema_version":"1.0","server_id":"a/1","tool_manifest":"none"})",
         "decode: field tool_manifest: "},
    };
    for (const auto& c : cases) {
        const std::string path = dir.file("bad.json");
        testing::writeFile(path, c.text);
        const auto r = runPemtic({"-mcpload", path});
        EXPECT_EQ(r.status, 1) << c.name << "\n" << describe(r);
        EXPECT_EQ(r.out, "") << c.name;
        EXPECT_NE(r.err.find("level=ERROR msg=\"mcp load fingerprint failed\""), std::string::npos) << c.name << "\n"
                                                                                                    << r.err;
        EXPECT_NE(r.err.find(c.wantInError), std::string::npos) << c.name << "\n" << r.err;
    }
    const auto nothing = runPemtic({"-mcpload", dir.file("absent.json")});
    EXPECT_EQ(nothing.status, 1);
    EXPECT_NE(nothing.err.find("open for read: open " + dir.file("absent.json") + ": no such file or directory"),
              std::string::npos)
        << nothing.err;
}

}  // namespace
}  // namespace pemtic::mcp
