// MCP mode with a server started as a child process (-mcpcmd), on the
// official SDK's stdio transport.

#include <gtest/gtest.h>

#include <sstream>

#include "mcp/fingerprint/fingerprint_file.hpp"
#include "mcp/probe/probe.hpp"
#include "mcp/run/mode.hpp"
#include "mcp/run/server_connection.hpp"
#include "mcp/transport/command_line.hpp"
#include "siem/local_sinks.hpp"
#include "support/log_capture.hpp"
#include "support/mcp/sdk_peer.hpp"
#include "support/mcp/stdio_scripts.hpp"
#include "support/temp_dir.hpp"

namespace pemtic::mcp {
namespace {

using namespace std::chrono_literals;
using pemtic::testing::readFile;
using pemtic::testing::TempDir;

struct ModeRun {
    int code = -1;
    std::string out;
    std::string err;
    std::string log;
};

ModeRun runMode(const MCPModeOptions& options) {
    std::istringstream in;
    std::ostringstream out, err;
    siem::NoopSink sink;
    ModeRun run;
    pemtic::testing::LogCapture log;
    const auto ctx = core::Context::withTimeout(core::Context::background(), 60s);
    run.code = runMCPMode(ctx, options, sink, {in, out, err});
    run.out = out.str();
    run.err = err.str();
    run.log = log.text();
    return run;
}

std::string sdkCommand() {
    return joinCommandLine({"node", testing::installSdkPeer().dir + "/server.mjs", "--transport", "stdio"});
}

TEST(StdioModeTest, TheSDKServerGivesTheSameFingerprintOverStdioAsOverHTTP) {
    const auto& install = testing::installSdkPeer();
    ASSERT_TRUE(install.ok) << install.problem;
    testing::SdkPeer http(testing::SdkPeerOptions{});
    ASSERT_TRUE(http.ok()) << http.problem();
    const auto ctx = core::Context::withTimeout(core::Context::background(), 60s);

    auto overHTTP = NewMCPClient(http.url());
    ASSERT_TRUE(overHTTP);
    auto viaHTTP = ProbeMCPServerWithBaseline(ctx, **overHTTP, nullptr);
    ASSERT_TRUE(viaHTTP) << viaHTTP.error().message();

    ServerTarget target;
    target.transport = MCPTransportKind::Stdio;
    target.argv = *splitCommandLine(sdkCommand());
    auto connection = connectServer(target, ConnectionSettings{});
    ASSERT_TRUE(connection) << connection.error().message();
    auto viaStdio = ProbeMCPServerWithBaseline(ctx, *connection->client, nullptr);
    ASSERT_TRUE(viaStdio) << viaStdio.error().message();

    EXPECT_EQ(viaStdio->ServerURL, "stdio:" + sdkCommand());
    EXPECT_EQ(viaStdio->CryptographicHash, viaHTTP->CryptographicHash);
    EXPECT_EQ(viaStdio->ToolManifest.size(), 6u);
    EXPECT_EQ(viaStdio->ToolProbes.size(), viaHTTP->ToolProbes.size());
    for (std::size_t i = 0; i < viaStdio->ToolProbes.size() && i < viaHTTP->ToolProbes.size(); ++i)
        EXPECT_EQ(viaStdio->ToolProbes[i].ResponseHash, viaHTTP->ToolProbes[i].ResponseHash)
            << viaStdio->ToolProbes[i].ToolName;
    EXPECT_EQ(viaStdio->ErrorProfile.InvalidMethodCode, viaHTTP->ErrorProfile.InvalidMethodCode);
    EXPECT_EQ(viaStdio->ToolsNotCalled, viaHTTP->ToolsNotCalled);
    EXPECT_EQ(connection->client->close(ctx), "exit status 0");
}

TEST(StdioModeTest, ABaselineOfACommandIsVerifiedOnlyWithTheCommandGiven) {
    const auto& install = testing::installSdkPeer();
    ASSERT_TRUE(install.ok) << install.problem;
    TempDir dir;
    MCPModeOptions save;
    save.command = sdkCommand();
    save.savePath = dir.file("base.json");
    ModeRun saved = runMode(save);
    ASSERT_EQ(saved.code, 0) << saved.err << saved.log;
    EXPECT_NE(readFile(save.savePath).find("\"server_url\": \"stdio:node "), std::string::npos);

    // A command read from a file is never run.
    MCPModeOptions fromFile;
    fromFile.loadPath = save.savePath;
    fromFile.verify = true;
    ModeRun refused = runMode(fromFile);
    EXPECT_EQ(refused.code, 1);
    EXPECT_NE(refused.err.find("a command read from a file is never run: give -mcpcmd"), std::string::npos)
        << refused.err;

    MCPModeOptions verify = fromFile;
    verify.command = sdkCommand();
    ModeRun same = runMode(verify);
    EXPECT_EQ(same.code, 0) << same.out << same.log;
    EXPECT_TRUE(same.out.starts_with("AUTHENTIC: no failing difference from the baseline")) << same.out;

    // The variant comes from the environment given with -mcp.env.
    verify.env = "MCP_PEER_VARIANT=changed-description, UNUSED_TOKEN=env-secret-9876";
    ModeRun changed = runMode(verify);
    EXPECT_EQ(changed.code, 2) << changed.out;
    EXPECT_NE(changed.out.find("tool description changed: \"get_record\""), std::string::npos) << changed.out;
    EXPECT_EQ((changed.out + changed.err + changed.log).find("env-secret-9876"), std::string::npos);

    // Another command than the baseline's is another server.
    TempDir scripts;
    verify.env.clear();
    verify.command = testing::writeShellServer(scripts);
    ModeRun other = runMode(verify);
    EXPECT_EQ(other.code, 2);
    EXPECT_NE(other.out.find("\n  Anomalies Detected:\n    ! server address changed: \"stdio:" + sdkCommand() +
                             "\" -> \"stdio:" + joinCommandLine({verify.command}) + "\"\n"),
              std::string::npos)
        << other.out;
}

TEST(StdioModeTest, UsageErrorsOfTheCommandOptions) {
    MCPModeOptions both;
    both.command = "node x";
    both.probeURL = "http://127.0.0.1:1/mcp";
    EXPECT_EQ(runMode(both).code, 1);

    MCPModeOptions unterminated;
    unterminated.command = "node 'x";
    ModeRun bad = runMode(unterminated);
    EXPECT_EQ(bad.code, 1);
    EXPECT_NE(bad.err.find("-mcpcmd: command: unterminated single quote"), std::string::npos) << bad.err;

    MCPModeOptions badEnv;
    badEnv.command = "node x";
    badEnv.env = "NOEQUALS";
    EXPECT_EQ(runMode(badEnv).code, 1);
}

}  // namespace
}  // namespace pemtic::mcp
