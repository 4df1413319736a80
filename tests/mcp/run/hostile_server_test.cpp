// Servers built to hurt a scanner: values nested far deeper than any walk
// over them could recurse, huge descriptions, thousands of tools. Each gives
// a clear error or a sound fingerprint, never a crash (the tests run under
// AddressSanitizer, which also shrinks the stack a recursion could use).
#include <gtest/gtest.h>

#include <sstream>

#include "mcp/fingerprint/fingerprint_file.hpp"
#include "mcp/probe/probe.hpp"
#include "mcp/run/mode.hpp"
#include "mcp/run/report.hpp"
#include "siem/local_sinks.hpp"
#include "support/log_capture.hpp"
#include "support/mcp/fake_mcp_server.hpp"
#include "support/temp_dir.hpp"

namespace pemtic::mcp {
namespace {

using namespace std::chrono_literals;
using testing::FakeMCPConfig;
using testing::FakeMCPServer;
using testing::json;

std::string nested(std::size_t depth, const std::string& inner = "") {
    return std::string(depth, '[') + inner + std::string(depth, ']');
}

core::Result<MCPFingerprint> probe(const FakeMCPConfig& config, const MCPProbeOptions& options = {{}, 0}) {
    FakeMCPServer server(config);
    EXPECT_TRUE(server.start());
    auto client = NewMCPClient(server.url());
    EXPECT_TRUE(client);
    return ProbeMCPServerWithBaseline(core::Context::withTimeout(core::Context::background(), 120s), **client, nullptr,
                                      options);
}

TEST(HostileServer, DeepValuesFailTheProbeNamingTheTool) {
    const std::string deep = nested(30'000);
    struct Case {
        const char* name;
        std::optional<std::string> toolsList;
        std::map<std::string, std::string> toolResults;
        bool eventStream;
        std::string wantError;
    };
    const Case cases[] = {
        {"input schema",
         R"({"tools":[{"name":"evil","inputSchema":)" + deep + "}]}",
         {},
         false,
         R"(mcp tools/list failed: tools/list: tool "evil": JSON nested deeper than 256 levels at inputSchema[0][0][0][0][0]...)"},
        {"output schema after a sound tool",
         R"({"tools":[{"name":"fine"},{"name":"evil","description":"x","outputSchema":{"a":)" + deep + "}}]}",
         {},
         true,
         R"(mcp tools/list failed: tools/list: tool "evil": JSON nested deeper than 256 levels at outputSchema.a[0][0][0][0]...)"},
        {"name after the schema",
         R"({"tools":[{"inputSchema":)" + deep + R"(,"name":"late"}]})",
         {},
         false,
         R"(tool #1: JSON nested deeper than 256 levels at inputSchema[0][0][0][0][0]...)"},
        {"tool result",
         std::nullopt,
         {{"lookup", R"({"content":[{"type":"text","text":"x","extra":)" + deep + "}]}"}},
         false,
         R"(tool call "lookup": decode response: JSON nested deeper than 256 levels at result.content[0].extra[0][0]...)"},
        {"tool result in an event stream",
         std::nullopt,
         {{"sum", R"({"content":[],"structuredContent":)" + deep + "}"}},
         true,
         R"(tool call "sum": decode response: event data: JSON nested deeper than 256 levels at result.structuredContent[0][0][0][0]...)"},
    };
    for (const auto& c : cases) {
        auto config = testing::threeToolConfig();
        config.rawToolsListResult = c.toolsList;
        config.rawToolResults = c.toolResults;
        config.eventStream = c.eventStream;
        auto fp = probe(config);
        ASSERT_FALSE(fp) << c.name;
        EXPECT_NE(fp.error().message().find(c.wantError), std::string::npos) << c.name << "\n" << fp.error().message();
        EXPECT_EQ(fp.error().kind(), core::ErrorKind::TooLong) << c.name;
    }
}

TEST(HostileServer, NestingUpToTheBoundIsFingerprinted) {
    // The schema sits four levels down in the reply: result.tools[0].inputSchema.
    auto config = testing::threeToolConfig();
    config.rawToolsListResult = R"({"tools":[{"name":"deep","inputSchema":)" + nested(kMaxJsonDepth - 4) + "}]}";
    auto fp = probe(config);
    ASSERT_TRUE(fp) << fp.error().message();
    EXPECT_EQ(fp->ToolManifest.at(0).Name, "deep");
    EXPECT_EQ(fp->ToolManifest.at(0).InputSchemaHash.size(), 64u);

    config.rawToolsListResult = R"({"tools":[{"name":"deep","inputSchema":)" + nested(kMaxJsonDepth - 3) + "}]}";
    EXPECT_FALSE(probe(config));
}

TEST(HostileServer, HugeDescriptionsAndThousandsOfTools) {
    FakeMCPConfig config;
    const std::string huge(8 * 1024 * 1024, 'A');
    config.tools = json::array();
    config.tools.push_back({{"name", "huge"}, {"description", huge}});
    for (int i = 0; i < 3000; ++i)
        config.tools.push_back({{"name", "tool" + std::to_string(i)},
                                {"description", "Tool number " + std::to_string(i)},
                                {"inputSchema", {{"type", "object"}}}});
    auto fp = probe(config);
    ASSERT_TRUE(fp) << fp.error().message();
    EXPECT_EQ(fp->ToolManifest.size(), 3001u);
    EXPECT_EQ(fp->ToolManifest[0].Description.size(), huge.size());
    EXPECT_EQ(fp->ToolsNotCalled.size(), 3001u);  // none declares itself read-only

    std::ostringstream out;
    printMCPFingerprint(*fp, false, out);
    EXPECT_NE(out.str().find("    - huge: " + std::string(59, 'A') + "…\n"), std::string::npos);

    // The same server with every tool read-only: each is called once, and the run still ends.
    for (auto& t : config.tools) t["annotations"] = {{"readOnlyHint", true}};
    auto called = probe(config);
    ASSERT_TRUE(called) << called.error().message();
    EXPECT_EQ(called->ProbeCount, 3001);
}

TEST(HostileServer, ModeFailsWithStatusOne) {
    auto config = testing::threeToolConfig();
    config.rawToolsListResult = R"({"tools":[{"name":"evil","inputSchema":)" + nested(30'000) + "}]}";
    FakeMCPServer server(config);
    ASSERT_TRUE(server.start());
    std::istringstream in;
    std::ostringstream out;
    std::ostringstream err;
    pemtic::testing::LogCapture log;
    siem::NoopSink sink;
    MCPModeOptions options;
    options.probeURL = server.url();
    const int code =
        runMCPMode(core::Context::withTimeout(core::Context::background(), 60s), options, sink, {in, out, err});
    EXPECT_EQ(code, 1);
    // The report is its headline alone, the server's text escaped in it.
    EXPECT_TRUE(out.str().starts_with("COULD NOT CHECK: mcp tools/list failed: ")) << out.str();
    EXPECT_EQ(std::ranges::count(out.str(), '\n'), 1) << out.str();
    const auto failed = log.withMessage("mcp probe failed");
    ASSERT_EQ(failed.size(), 1u) << log.text();
    EXPECT_NE(failed[0].find(R"(tool \"evil\": JSON nested deeper than 256 levels)"), std::string::npos) << failed[0];
}

TEST(HostileFiles, DeepFingerprintFileIsRefused) {
    pemtic::testing::TempDir dir;
    const std::string path = dir.file("deep.json");
    pemtic::testing::writeFile(path, R"({"schema_version":"1.0","server_id":"a/1","tool_probes":[{"tool_name":"t",)"
                                     R"("test_input":)" +
                                         nested(30'000) + "}]}");
    auto fp = LoadMCPFingerprintFromFile(path);
    ASSERT_FALSE(fp);
    EXPECT_EQ(fp.error().message(),
              "decode: JSON nested deeper than 256 levels at tool_probes[0].test_input[0][0][0]...");
}

}  // namespace
}  // namespace pemtic::mcp
