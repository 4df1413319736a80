// End to end: the real binary reading several client configurations at once
// (each layout and format), the usual per-user ones with -mcpconfig auto,
// and checking their servers several at a time in the files' order.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/json/json_read.hpp"
#include "core/text/format.hpp"
#include "support/mcp/stdio_scripts.hpp"
#include "support/mcp/test_server.hpp"
#include "support/run_process.hpp"
#include "support/temp_dir.hpp"

namespace pemtic::mcp {
namespace {

using pemtic::testing::ProcessOptions;
using pemtic::testing::ProcessResult;
using pemtic::testing::runProcess;
using pemtic::testing::TempDir;
using pemtic::testing::writeFile;

ProcessResult runPemtic(std::vector<std::string> args, const ProcessOptions& options = {}) {
    args.insert(args.begin(), {"-timeout", "60"});
    return runProcess(pemtic::testing::pemticBinary(), args, options);
}

std::string describe(const ProcessResult& r) {
    return "status " + std::to_string(r.status) + "\n--- stdout\n" + r.out + "--- stderr\n" + r.err;
}

// The names of the summary's rows, in order.
std::vector<std::string> rowNames(const std::string& out) {
    std::vector<std::string> names;
    std::istringstream lines(out);
    std::string line;
    std::getline(lines, line);  // the headline
    std::getline(lines, line);  // the table's heading
    for (; std::getline(lines, line) && !line.empty();) names.push_back(line.substr(0, line.find(' ')));
    return names;
}

std::string quoted(const std::string& s) { return core::Json(s).dump(); }

TEST(MCPConfigFiles, OneFileOfEachLayoutInOneRun) {
    TempDir dir;
    const std::string server = testing::writeShellServer(dir);
    const std::string q = quoted(server);
    const std::vector<std::pair<std::string, std::string>> files = {
        {"claude_desktop_config.json", R"({"mcpServers": {"hello": {"command": )" + q + "}}}"},
        {"vscode.json", R"({"servers": {"hello": {"type": "stdio", "command": )" + q + "}}}"},
        {"zed.json", "{\n  // Zed\n  \"context_servers\": {\"hello\": {\"command\": {\"path\": " + q + "}},},\n}"},
        {"opencode.jsonc", R"({"mcp": {"hello": {"type": "local", "command": [)" + q + "]}}}"},
        {"claude.json", R"({"projects": {"/src/app": {"mcpServers": {"hello": {"command": )" + q + "}}}}}"},
        {"codex.toml", "[mcp_servers.hello]\ncommand = " + q + "\n"},
        {"continue.yaml", "mcpServers:\n  - name: hello\n    command: " + server + "\n"},
    };
    std::string list;
    for (const auto& [name, text] : files) {
        writeFile(dir.file(name), text);
        list += (list.empty() ? "" : ",") + dir.file(name);
    }
    const std::string baselines = dir.file("baselines");
    const auto run = runPemtic({"-mcpconfig", list, "-mcpbaselines", baselines});
    ASSERT_EQ(run.status, 0) << describe(run);
    const std::vector<std::string> want = {
        "claude_desktop_config:hello", "vscode:hello", "zed:hello",     "opencode:hello",
        "claude:/src/app:hello",       "codex:hello",  "continue:hello"};
    EXPECT_EQ(rowNames(run.out), want) << run.out;
    for (const auto& name : want) {
        std::string file;
        for (const char c : name)
            file += c == ':' ? std::string("%3A") : c == '/' ? std::string("%2F") : std::string(1, c);
        EXPECT_TRUE(std::filesystem::exists(baselines + "/" + file + ".json")) << file;
    }
}

// Windsurf's serverUrl naming an HTTP+SSE server: found, probed, and shown
// with the transport it speaks.
TEST(MCPConfigFiles, AnAddressThatTurnsOutToBeAnEventStreamSaysSo) {
    testing::TestServer legacy("sse", {"--speaks", "handshake"});
    ASSERT_TRUE(legacy.ok()) << legacy.problem();
    TempDir dir;
    writeFile(dir.file("mcp_config.json"),
              R"({"mcpServers": {"legacy": {"serverUrl": )" + quoted(legacy.url()) + "}}}");
    const auto run = runPemtic({"-mcpconfig", dir.file("mcp_config.json"), "-mcpbaselines", dir.file("b")});
    ASSERT_EQ(run.status, 0) << describe(run);
    EXPECT_NE(run.out.find("\nlegacy  sse        2      new"), std::string::npos) << run.out;
}

TEST(MCPConfigFiles, AutoReadsTheUsualPlacesThatExist) {
    TempDir home;
    const std::string server = testing::writeShellServer(home);
    std::filesystem::create_directories(home.file(".cursor"));
    std::filesystem::create_directories(home.file(".codex"));
    std::filesystem::create_directories(home.file(".gemini"));
    writeFile(home.file(".cursor/mcp.json"), R"({"mcpServers": {"hello": {"command": )" + quoted(server) + "}}}");
    writeFile(home.file(".codex/config.toml"), "[mcp_servers.hello]\ncommand = " + quoted(server) + "\n");
    writeFile(home.file(".gemini/settings.json"), R"({"theme": "dark"})");  // no servers: nothing to check
    ProcessOptions options;
    options.env = {{"HOME", home.path().string()},
                   {"XDG_CONFIG_HOME", std::nullopt},
                   {"CODEX_HOME", std::nullopt},
                   {"COPILOT_HOME", std::nullopt}};
    const auto run = runPemtic({"-mcpconfig", "auto", "-mcpbaselines", home.file("b")}, options);
    ASSERT_EQ(run.status, 0) << describe(run);
    EXPECT_EQ(rowNames(run.out), (std::vector<std::string>{"cursor:hello", "codex:hello"})) << run.out;
    EXPECT_NE(run.err.find("mcp config: reading " + home.file(".cursor/mcp.json") + " (Cursor)"), std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("mcp config: reading " + home.file(".codex/config.toml") + " (Codex CLI)"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find(home.file(".gemini/settings.json") + " lists no MCP servers"), std::string::npos) << run.err;

    TempDir empty;
    options.env["HOME"] = empty.path().string();
    const auto none = runPemtic({"-mcpconfig", "auto", "-mcpbaselines", empty.file("b")}, options);
    EXPECT_EQ(none.status, 1) << describe(none);
    EXPECT_NE(none.err.find("-mcpconfig auto found no MCP client configuration"), std::string::npos) << none.err;
}

TEST(MCPConfigFiles, ABrokenFileIsAnErrorNamingLineAndColumn) {
    TempDir dir;
    writeFile(dir.file("config.toml"), "[mcp_servers.a]\ncommand = \"a\nargs = []\n");
    const auto run = runPemtic({"-mcpconfig", dir.file("config.toml"), "-mcpbaselines", dir.file("b")});
    EXPECT_EQ(run.status, 1) << describe(run);
    EXPECT_NE(run.err.find("mcp config " + dir.file("config.toml") + ": TOML syntax error at line 2, column"),
              std::string::npos)
        << run.err;
    EXPECT_TRUE(run.out.empty()) << run.out;
}

TEST(MCPConfigFiles, ServersCheckedAtOnceAreReportedInTheFilesOrder) {
    TempDir dir;
    std::string entries;
    // The first servers answer last.
    for (int i = 0; i < 4; ++i) {
        const std::string script =
            testing::writeScript(dir, "s" + std::to_string(i) + ".sh",
                                 "sleep 0." + std::to_string(8 - 2 * i) + "\n" + testing::kShellServerBody);
        entries += std::string(entries.empty() ? "" : ",") + "\"s" + std::to_string(i) +
                   "\": {\"command\": " + quoted(script) + "}";
    }
    writeFile(dir.file("mcp.json"), "{\"mcpServers\": {" + entries + ", \"bad\": {\"args\": []}}}");
    const auto run = runPemtic(
        {"-mcpconfig", dir.file("mcp.json"), "-mcpbaselines", dir.file("b"), "-mcp.parallel", "4", "-mcpjson"});
    ASSERT_EQ(run.status, 1) << describe(run);  // "bad" cannot be checked
    auto doc = core::parseFirstJsonValue(run.out);
    ASSERT_TRUE(doc) << run.out;
    std::vector<std::string> names;
    for (const auto& s : (*doc)["servers"]) names.push_back(s["name"].get<std::string>());
    EXPECT_EQ(names, (std::vector<std::string>{"s0", "s1", "s2", "s3", "bad"}));
    for (int i = 0; i < 4; ++i) EXPECT_EQ((*doc)["servers"][i]["status"], "new") << i;
    EXPECT_EQ((*doc)["servers"][4]["status"], "skipped");

    const auto badValue =
        runPemtic({"-mcpconfig", dir.file("mcp.json"), "-mcpbaselines", dir.file("b"), "-mcp.parallel", "17"});
    EXPECT_EQ(badValue.status, 1);
    EXPECT_NE(badValue.err.find("-mcp.parallel: must be between 1 and 16"), std::string::npos) << badValue.err;
}

// The shell server offering these tools instead of its one "hello".
std::string serverOffering(const TempDir& dir, const std::vector<std::string>& names) {
    std::string tools;
    for (const auto& name : names)
        tools += std::string(tools.empty() ? "" : ",") + R"({"name":")" + name +
                 R"(","description":"Reads a file","inputSchema":{"type":"object","properties":{}}})";
    std::string body = testing::kShellServerBody;
    const std::string hello =
        R"({"name":"hello","description":"'"${HELLO_DESCRIPTION:-Says hello}"'","inputSchema":{"type":"object","properties":{}},"annotations":{"readOnlyHint":true}})";
    const auto at = body.find(hello);
    if (at != std::string::npos) body.replace(at, hello.size(), tools);
    return testing::writeScript(dir, "tools.sh", body);
}

// A server written twice into one configuration is one warning naming its
// tools, not one per tool, in the text report, the JSON report and SARIF.
TEST(MCPConfigFiles, ACopiedEntryIsOneShadowingWarning) {
    TempDir dir;
    std::vector<std::string> names;
    for (int i = 1; i <= 13; ++i) names.push_back(core::strformat("tool_%02d", i));
    const std::string q = quoted(serverOffering(dir, names));
    writeFile(dir.file("mcp.json"), "{\"mcpServers\": {\n  \"files\": {\"command\": " + q +
                                        "},\n  \"files-copy\": {\"command\": " + q + "}\n}}");
    const std::string message =
        "13 tools also offered by \"files-copy\": tool_01, tool_02, tool_03, tool_04, tool_05, tool_06, tool_07, "
        "tool_08 and 5 more";

    const auto text = runPemtic({"-mcpconfig", dir.file("mcp.json"), "-mcpbaselines", dir.file("b")});
    ASSERT_EQ(text.status, 0) << describe(text);
    EXPECT_NE(text.out.find("Findings: 1 warning\n"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("tools: " + message + "\n"), std::string::npos) << text.out;

    const auto json = runPemtic({"-mcpconfig", dir.file("mcp.json"), "-mcpbaselines", dir.file("b"), "-mcpjson",
                                 "-mcpsarif", dir.file("run.sarif")});
    ASSERT_EQ(json.status, 0) << describe(json);
    auto doc = core::parseFirstJsonValue(json.out);
    ASSERT_TRUE(doc) << json.out;
    const auto& findings = (*doc)["servers"][0]["findings"];
    ASSERT_EQ(findings.size(), 1u) << json.out;
    EXPECT_EQ(findings[0]["rule_id"], "PT301");
    EXPECT_EQ(findings[0]["message"], message);
    EXPECT_EQ((*doc)["servers"][1]["findings"].size(), 0u) << json.out;

    std::ifstream in(dir.file("run.sarif"));
    std::stringstream sarifText;
    sarifText << in.rdbuf();
    auto sarif = core::parseJson(sarifText.str());
    ASSERT_TRUE(sarif) << sarifText.str();
    std::vector<core::Json> shadowing;
    for (const auto& result : (*sarif)["runs"][0]["results"])
        if (result["ruleId"] == "PT301") shadowing.push_back(result);
    ASSERT_EQ(shadowing.size(), 1u) << sarifText.str();
    const auto& location = shadowing[0]["locations"][0];
    EXPECT_EQ(location["physicalLocation"]["region"]["startLine"], 2) << location.dump();
    EXPECT_EQ(location["logicalLocations"][0]["name"], "files") << location.dump();
}

// Placeholders reach the server filled in, never a report, a log or a
// baseline, and never hand over a secret of ours.
TEST(MCPConfigFiles, PlaceholdersAreFilledInForTheServerOnly) {
    TempDir dir;
    const std::string server =
        testing::writeScript(dir, "server.sh",
                             "printf '%s|%s|%s\\n' \"$SEEN_TOKEN\" \"$MISSING\" \"$1\" > \"$OUT_FILE\"\n" +
                                 std::string(testing::kShellServerBody));
    writeFile(dir.file("mcp.json"), R"({"mcpServers": {"hello": {"command": )" + quoted(server) + R"(,
      "args": ["--dir=${env:OUT_DIR}"],
      "env": {"OUT_FILE": "${OUT_DIR}/seen", "SEEN_TOKEN": "${PEMTIC_SPLUNK_TOKEN}", "MISSING": "${NOT_SET_HERE}"}}}})");
    ProcessOptions options;
    options.env = {{"OUT_DIR", dir.path().string()},
                   {"PEMTIC_SPLUNK_TOKEN", "splunk-secret-4711"},
                   {"NOT_SET_HERE", std::nullopt}};
    const auto run = runPemtic({"-mcpconfig", dir.file("mcp.json"), "-mcpbaselines", dir.file("b")}, options);
    ASSERT_EQ(run.status, 0) << describe(run);
    // The server got OUT_DIR filled in, our token left as written, the unset variable empty.
    EXPECT_EQ(pemtic::testing::readFile(dir.file("seen")),
              "${PEMTIC_SPLUNK_TOKEN}||--dir=" + dir.path().string() + "\n");
    // The value of a secret-looking name is masked, even as a placeholder.
    EXPECT_NE(run.err.find("env.SEEN_TOKEN: xxxxx is left as written: PEMTIC_SPLUNK_TOKEN holds a secret of ours"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("env.MISSING: NOT_SET_HERE is not set"), std::string::npos) << run.err;
    const std::string baseline = pemtic::testing::readFile(dir.file("b/hello.json"));
    EXPECT_NE(baseline.find("--dir=${env:OUT_DIR}"), std::string::npos) << baseline;
    for (const std::string& text : {run.out, run.err, baseline}) {
        EXPECT_EQ(text.find("splunk-secret-4711"), std::string::npos) << text;
        EXPECT_EQ(text.find("--dir=" + dir.path().string()), std::string::npos) << text;
    }
}

// A secret of ours reaches a server only when -mcp.inherit-env names it,
// and is still masked wherever it could be echoed.
TEST(MCPConfigFiles, ASecretOfOursIsFilledInOnlyWhenNamed) {
    TempDir dir;
    const std::string server = testing::writeScript(
        dir, "server.sh", "printf '%s\\n' \"$SEEN_TOKEN\" > \"$OUT_FILE\"\n" + std::string(testing::kShellServerBody));
    writeFile(dir.file("mcp.json"), R"({"mcpServers": {"hello": {"command": )" + quoted(server) + R"(,
      "env": {"OUT_FILE": ")" + dir.file("seen") +
                                        R"(", "SEEN_TOKEN": "${PEMTIC_SPLUNK_TOKEN}"}}}})");
    ProcessOptions options;
    options.env = {{"PEMTIC_SPLUNK_TOKEN", "splunk-secret-4711"}};
    const struct {
        std::vector<std::string> extra;
        std::string wantSeen;
    } cases[] = {
        {{}, "${PEMTIC_SPLUNK_TOKEN}\n"},
        {{"-mcp.inherit-env", "PEMTIC_SPLUNK_TOKEN"}, "splunk-secret-4711\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.wantSeen);
        // A baseline of its own each time: what is checked is what the server got.
        const std::string baselines = dir.file(c.extra.empty() ? "b1" : "b2");
        std::vector<std::string> args = {"-mcpconfig", dir.file("mcp.json"), "-mcpbaselines", baselines};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const auto run = runPemtic(args, options);
        ASSERT_EQ(run.status, 0) << describe(run);
        EXPECT_EQ(pemtic::testing::readFile(dir.file("seen")), c.wantSeen);
        const std::string baseline = pemtic::testing::readFile(baselines + "/hello.json");
        for (const std::string& text : {run.out, run.err, baseline})
            EXPECT_EQ(text.find("splunk-secret-4711"), std::string::npos) << text;
    }
}

}  // namespace
}  // namespace pemtic::mcp
