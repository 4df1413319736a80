#include "mcp/run/mode.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "core/json/json_read.hpp"
#include "mcp/fingerprint/fingerprint_file.hpp"
#include "siem/local_sinks.hpp"
#include "support/log_capture.hpp"
#include "support/mcp/fake_mcp_server.hpp"
#include "support/mcp/readdress.hpp"
#include "support/mcp/recording_sink.hpp"
#include "support/mcp/sample_fingerprint.hpp"
#include "support/mcp/sarif_validator.hpp"

namespace pemtic::mcp {
namespace {

using namespace std::chrono_literals;
using testing::FakeMCPServer;
using testing::json;
using testing::readFile;
using testing::sampleFingerprint;
using testing::TempDir;

// Keeps every event it is handed; fails on demand.
using testing::RecordingSink;

struct ModeRun {
    int code = -1;
    std::string out;
    std::string err;  // without the log, which goes to `log`
    std::unique_ptr<pemtic::testing::LogCapture> log;

    [[nodiscard]] std::vector<std::string> logged(std::string_view msg) const { return log->withMessage(msg); }
};

using ModeArgs = MCPModeOptions;

ModeRun runMode(const ModeArgs& a, siem::SIEMSink& sink) {
    std::istringstream in;
    std::ostringstream out;
    std::ostringstream err;
    ModeRun run;
    run.log = std::make_unique<pemtic::testing::LogCapture>();
    const auto ctx = core::Context::withTimeout(core::Context::background(), 60s);
    run.code = runMCPMode(ctx, a, sink, {in, out, err});
    run.err = err.str();
    run.out = out.str();
    return run;
}

ModeRun runMode(const ModeArgs& a) {
    siem::NoopSink sink;
    return runMode(a, sink);
}

// No reply delay is needed to make two runs time alike: timings are medians
// taken after a warm-up, and differences below the noise floor count as none.
testing::FakeMCPConfig steadyConfig() { return testing::threeToolConfig(); }

std::string saveSample(const TempDir& dir, const MCPFingerprint& fp, const std::string& name = "base.json") {
    const std::string path = dir.file(name);
    EXPECT_TRUE(SaveMCPFingerprintToFile(fp, path));
    return path;
}

TEST(MCPMode, NothingToDo) {
    const auto run = runMode({});
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.err, "mcp: provide -mcpprobe <url> and/or -mcpload <file>\n");
    EXPECT_EQ(run.out, "");
}

TEST(MCPMode, OnlyLoadPrintsTheBaseline) {
    TempDir dir;
    MCPFingerprint fp = sampleFingerprint();
    fp.ServerURL.clear();
    const std::string path = saveSample(dir, fp);

    auto text = runMode({.loadPath = path});
    EXPECT_EQ(text.code, 0);
    EXPECT_TRUE(text.out.starts_with("MCP Server Fingerprint\n  Server:     weather v3.2.1\n")) << text.out;
    const auto loaded = text.logged("mcp fingerprint loaded");
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_NE(loaded[0].find("server=weather/3.2.1 tools=2 hash_prefix=" + fp.CryptographicHash.substr(0, 16)),
              std::string::npos)
        << loaded[0];

    auto asJson = runMode({.loadPath = path, .json = true});
    EXPECT_EQ(asJson.code, 0);
    EXPECT_EQ(asJson.out, readFile(path));

    // Verification without a stored URL has nothing to probe: that is an
    // error, never a pass a CI gate could rely on.
    auto nothing = runMode({.loadPath = path, .verify = true});
    EXPECT_EQ(nothing.code, 1);
    EXPECT_EQ(nothing.out, "");
    EXPECT_EQ(nothing.err,
              "mcp: -mcpverify has no server to verify: the baseline stores no server URL; give -mcpprobe <url>\n");
}

TEST(MCPMode, BadBaseline) {
    TempDir dir;
    testing::writeFile(dir.file("bad.json"), "{\"schema_version\":\"1.0\"}");
    for (const std::string& path : {dir.file("bad.json"), dir.file("absent.json")}) {
        const auto run = runMode({.probeURL = "http://127.0.0.1:9/mcp", .loadPath = path, .verify = true});
        EXPECT_EQ(run.code, 1) << path;
        EXPECT_EQ(run.out, "");
        const auto errors = run.logged("mcp load fingerprint failed");
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find("level=ERROR"), std::string::npos);
        EXPECT_NE(errors[0].find(path == dir.file("bad.json") ? "missing required fields" : "open for read"),
                  std::string::npos)
            << errors[0];
    }
}

TEST(MCPMode, ProbeFailure) {
    testsupport::LocalServer gone;
    ASSERT_TRUE(gone.start());
    const std::string url = gone.url("/mcp");
    gone.stop();
    const auto run = runMode({.probeURL = url});
    EXPECT_EQ(run.code, 1);
    const auto errors = run.logged("mcp probe failed");
    ASSERT_EQ(errors.size(), 1u);
    // The first request, discovery, is the one that found nobody there.
    EXPECT_NE(errors[0].find("error=\"mcp initialize failed: server/discover: http do: post"), std::string::npos)
        << errors[0];
}

TEST(MCPMode, ProbeAndPrintWithTrailingSlashes) {
    FakeMCPServer server(testing::threeToolConfig());
    ASSERT_TRUE(server.start());
    TempDir dir;
    const std::string save = dir.file("fresh.json");

    const auto run = runMode({.probeURL = server.url("//"), .savePath = save, .json = true});
    EXPECT_EQ(run.code, 0);
    for (const auto& r : server.requests()) EXPECT_EQ(r.path, "/mcp");
    auto printed = decodeMCPFingerprint(run.out);
    ASSERT_TRUE(printed) << run.out;
    EXPECT_EQ(printed->ServerURL, server.url());
    EXPECT_EQ(printed->ToolManifest.size(), 3u);
    // What was printed is what was saved; the report adds the findings.
    EXPECT_EQ(encodeMCPFingerprintFile(*printed).value_or(""), readFile(save));
}

TEST(MCPMode, VerifyWithoutBaselineStillProbesAndSaves) {
    FakeMCPServer server(testing::threeToolConfig());
    ASSERT_TRUE(server.start());
    TempDir dir;
    const std::string save = dir.file("fresh.json");
    const auto run = runMode({.probeURL = server.url(), .savePath = save, .verify = true});
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.err, "mcp: -mcpverify requires -mcpload <baseline_fingerprint>\n");
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(LoadMCPFingerprintFromFile(save));
}

TEST(MCPMode, LoadedBaselineIsNotUsedWithoutVerify) {
    FakeMCPServer server(testing::threeToolConfig());
    ASSERT_TRUE(server.start());
    TempDir dir;
    MCPFingerprint baseline = sampleFingerprint();
    MCPToolProbe stored;
    stored.ToolName = "lookup";
    stored.TestInput = json{{"word", "stored"}};
    baseline.ToolProbes = {stored};
    const std::string path = saveSample(dir, baseline);

    const auto run = runMode({.probeURL = server.url(), .loadPath = path});
    EXPECT_EQ(run.code, 0);
    EXPECT_TRUE(
        run.out.starts_with("NEW: no baseline; 3 tools fingerprinted (fake-server/2.1.0)\n"
                            "MCP Server Fingerprint\n  Server:     fake-server v2.1.0\n"))
        << run.out;
    // Generated, not stored, arguments (after discovery, handshake, ping and list).
    EXPECT_EQ(server.methods().at(5), "tools/call");
    EXPECT_EQ(json::parse(server.requests().at(5).body)["params"]["arguments"], json::parse(R"({"word":"test"})"));
}

TEST(MCPMode, VerifyAgainstTheStoredUrl) {
    FakeMCPServer server(steadyConfig());
    ASSERT_TRUE(server.start());
    TempDir dir;
    const std::string base = dir.file("base.json");
    ASSERT_EQ(runMode({.probeURL = server.url(), .savePath = base}).code, 0);

    RecordingSink sink;
    const auto run = runMode({.loadPath = base, .verify = true}, sink);
    EXPECT_EQ(run.code, 0) << run.out;
    EXPECT_TRUE(run.out.starts_with("AUTHENTIC: ")) << run.out;
    EXPECT_NE(run.out.find("No anomalies detected"), std::string::npos);
    const auto applied = run.logged("auto-applied stored MCP server URL");
    ASSERT_EQ(applied.size(), 1u);
    EXPECT_NE(applied[0].find("url=" + server.url()), std::string::npos);

    ASSERT_EQ(sink.events.size(), 1u);
    const auto event = core::parseJson(sink.events[0]);
    ASSERT_TRUE(event);
    EXPECT_EQ((*event)["source"], "ai-trelk-mcp");
    EXPECT_EQ((*event)["app"], "ai-trelk");
    EXPECT_FALSE(event->contains("env"));
    EXPECT_EQ((*event)["mcp_server"]["url"], server.url());
    EXPECT_EQ((*event)["verification"]["is_authentic"], true);
}

TEST(MCPMode, ChangedServerIsNotAuthentic) {
    TempDir dir;
    const std::string base = dir.file("base.json");
    {
        FakeMCPServer original(steadyConfig());
        ASSERT_TRUE(original.start());
        ASSERT_EQ(runMode({.probeURL = original.url(), .savePath = base}).code, 0);
    }
    auto changed = steadyConfig();
    changed.tools.push_back({{"name", "extra"}, {"description", "A new tool"}});
    FakeMCPServer server(changed);
    ASSERT_TRUE(server.start());
    ASSERT_TRUE(testing::readdressBaseline(base, server.url()));

    // Neither a failed delivery nor a failed save changes the verdict's code.
    RecordingSink sink;
    sink.failEmit = true;
    const auto run = runMode({.probeURL = server.url(),
                              .loadPath = base,
                              .savePath = dir.file("no/dir/x.json"),
                              .verify = true,
                              .json = true},
                             sink);
    EXPECT_EQ(run.code, 2);
    const auto result = core::parseJson(run.out);
    ASSERT_TRUE(result) << run.out;
    EXPECT_EQ((*result)["is_authentic"], false);
    EXPECT_EQ((*result)["anomalies"], json::parse(R"(["new tool appeared: \"extra\""])"));
    EXPECT_EQ((*result)["anomaly_details"], json::parse(R"([{"rule_id": "PT903", "severity": "error", "tool": "extra",
                               "message": "new tool appeared: \"extra\""}])"));
    EXPECT_EQ(sink.events.size(), 1u);
    EXPECT_EQ(run.logged("mcp siem emit failed").size(), 1u);
    EXPECT_EQ(run.logged("mcp save fingerprint failed").size(), 1u);
    // The stored test inputs were sent again.
    EXPECT_EQ(server.methods().at(5), "tools/call");
    EXPECT_EQ(json::parse(server.requests().at(5).body)["params"]["arguments"], json::parse(R"({"word":"test"})"));
    // The new tool was not called: the baseline never called it.
    EXPECT_FALSE(server.toolCalls().contains("extra"));
}

// The same server answering at another address than its baseline's is not
// the approved one: the verdict, the JSON report, the event and the SARIF
// log all say so, under the address rule.
TEST(MCPMode, AnotherAddressThanTheBaselinesFailsEverywhere) {
    TempDir dir;
    const std::string base = dir.file("base.json");
    std::string before;
    {
        FakeMCPServer original(steadyConfig());
        ASSERT_TRUE(original.start());
        before = original.url();
        ASSERT_EQ(runMode({.probeURL = original.url(), .savePath = base}).code, 0);
    }
    FakeMCPServer moved(steadyConfig());
    ASSERT_TRUE(moved.start());
    ASSERT_NE(moved.url(), before);
    const std::string want = "server address changed: \"" + before + "\" -> \"" + moved.url() + "\"";

    RecordingSink sink;
    const auto asJson = runMode(
        {.probeURL = moved.url(), .loadPath = base, .verify = true, .json = true, .sarifPath = dir.file("moved.sarif")},
        sink);
    EXPECT_EQ(asJson.code, 2) << asJson.out;
    const auto result = core::parseJson(asJson.out);
    ASSERT_TRUE(result) << asJson.out;
    EXPECT_EQ((*result)["is_authentic"], false);
    EXPECT_EQ((*result)["anomalies"], json::array({want}));
    ASSERT_EQ(sink.events.size(), 1u);
    const auto event = core::parseJson(sink.events[0]);
    ASSERT_TRUE(event);
    EXPECT_EQ((*event)["verification"]["anomalies"], json::array({want}));
    EXPECT_EQ(asJson.logged("mcp: " + want).size(), 1u);

    const auto valid = testing::validateSarif({dir.file("moved.sarif")});
    EXPECT_EQ(valid.status, 0) << valid.out << valid.err;
    const auto log = core::parseJson(readFile(dir.file("moved.sarif")));
    ASSERT_TRUE(log);
    const auto& run = (*log)["runs"][0];
    // The anomaly, then the verdict it caused.
    ASSERT_EQ(run["results"].size(), 2u) << run["results"].dump(2);
    EXPECT_EQ(run["results"][1]["ruleId"], "PT804");
    const auto& found = run["results"][0];
    EXPECT_EQ(found["ruleId"], "PT912");
    EXPECT_EQ(run["tool"]["driver"]["rules"][found["ruleIndex"].get<std::size_t>()]["name"], "ServerAddressChanged");
    EXPECT_EQ(found["message"]["text"], want + " (server \"fake-server/2.1.0\")");
    EXPECT_EQ(found["locations"][0]["physicalLocation"]["artifactLocation"]["uri"], moved.url());

    // The text report lists it with the other anomalies.
    const auto asText = runMode({.probeURL = moved.url(), .loadPath = base, .verify = true});
    EXPECT_EQ(asText.code, 2);
    EXPECT_TRUE(asText.out.starts_with("NOT AUTHENTIC: ")) << asText.out;
    EXPECT_NE(asText.out.find("\n  Anomalies Detected:\n    ! " + want + "\n"), std::string::npos) << asText.out;
}

TEST(MCPMode, AFailedSaveOrALostEventFailsTheRunABestEffortDeliveryDoesNot) {
    FakeMCPServer server(steadyConfig());
    ASSERT_TRUE(server.start());
    TempDir dir;
    const std::string base = dir.file("base.json");
    ASSERT_EQ(runMode({.probeURL = server.url(), .savePath = base}).code, 0);

    struct Case {
        const char* what;
        std::string savePath;
        bool keeps;  // the sink has a spool: the failed event is lost
        int code;
        const char* logged;
    };
    const Case cases[] = {
        {"save fails", dir.file("missing/x.json"), false, 1, "mcp save fingerprint failed"},
        {"delivery fails without a spool", "", false, 0, "mcp siem emit failed"},
        {"delivery fails with a spool that cannot keep it", "", true, 1, "mcp siem event lost"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingSink sink;
        sink.failEmit = true;
        sink.keeps = c.keeps;
        const auto run =
            runMode({.probeURL = server.url(), .loadPath = base, .savePath = c.savePath, .verify = true}, sink);
        EXPECT_EQ(run.code, c.code) << run.out;
        EXPECT_EQ(run.logged(c.logged).size(), 1u);
    }
}

// Sets an environment variable for one test.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : name_(name) { ::setenv(name, value.c_str(), 1); }
    ~ScopedEnv() { ::unsetenv(name_); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
};

TEST(MCPMode, HeadersFromTheOptionOrTheEnvironment) {
    const std::string token = "tok-3f9a1c7e5b2d";
    auto config = steadyConfig();
    config.requiredAuthorization = "Bearer " + token;
    FakeMCPServer server(config);
    ASSERT_TRUE(server.start());
    TempDir dir;

    struct Case {
        const char* name;
        std::string option;
        std::optional<std::string> env;
    };
    const Case cases[] = {
        {"option", "Authorization: Bearer " + token + ", X-Team: blue", std::nullopt},
        {"environment", "", "Authorization: Bearer " + token},
        {"option wins over the environment", "Authorization: Bearer " + token, "Authorization: Bearer wrong"},
    };
    for (const auto& c : cases) {
        std::optional<ScopedEnv> env;
        if (c.env) env.emplace(kMCPHeadersEnv, *c.env);
        const std::string base = dir.file(std::string("base-") + c.name + ".json");
        const auto probe = runMode({.probeURL = server.url(), .savePath = base, .headers = c.option});
        ASSERT_EQ(probe.code, 0) << c.name << "\n" << probe.err << probe.log->text();
        RecordingSink sink;
        const auto verify =
            runMode({.probeURL = server.url(), .loadPath = base, .verify = true, .headers = c.option}, sink);
        EXPECT_EQ(verify.code, 0) << c.name << "\n" << verify.out;
        // Never in a report, the log, the file or the event.
        for (const std::string& text :
             {probe.out, probe.err, probe.log->text(), verify.out, verify.err, verify.log->text(), readFile(base),
              sink.events.empty() ? std::string() : sink.events[0]})
            EXPECT_EQ(text.find(token), std::string::npos) << c.name << "\n" << text;
    }
    for (const auto& r : server.requests())
        EXPECT_EQ(r.header("Authorization"), "Bearer " + token) << json::parse(r.body).value("method", "");
    EXPECT_EQ(server.requests().front().header("X-Team"), "blue");
}

TEST(MCPMode, ServerThatRequiresAuthorization) {
    auto config = steadyConfig();
    config.requiredAuthorization = "Bearer right-token";
    FakeMCPServer server(config);
    ASSERT_TRUE(server.start());
    struct Case {
        std::string headers;
        std::string echoed;  // what the server's error body echoes back
    };
    for (const Case& c : {Case{"", ""}, Case{"Authorization: Bearer wrong-token", "xxxxx"}}) {
        const auto run = runMode({.probeURL = server.url(), .headers = c.headers});
        EXPECT_EQ(run.code, 1);
        EXPECT_EQ(run.err, "mcp: server requires authorization (HTTP 401); pass -mcp.headers or PEMTIC_MCP_HEADERS\n");
        const auto failed = run.logged("mcp probe failed");
        ASSERT_EQ(failed.size(), 1u);
        EXPECT_NE(failed[0].find(R"(server/discover: mcp http 401: unauthorized: got \")" + c.echoed + R"(\"")"),
                  std::string::npos)
            << failed[0];
        EXPECT_EQ(run.log->text().find("wrong-token"), std::string::npos);
    }
}

// A URL read from a file may have been edited to point anywhere: secrets go
// only to the server the user named.
TEST(MCPMode, HeadersAreNotSentToAStoredUrl) {
    FakeMCPServer server(steadyConfig());
    ASSERT_TRUE(server.start());
    TempDir dir;
    const std::string base = dir.file("base.json");
    ASSERT_EQ(runMode({.probeURL = server.url(), .savePath = base}).code, 0);
    const std::size_t before = server.requests().size();
    ScopedEnv env(kMCPHeadersEnv, "Authorization: Bearer secret-value");
    const auto run = runMode({.loadPath = base, .verify = true});
    EXPECT_EQ(run.code, 0) << run.out;
    const auto requests = server.requests();
    for (std::size_t i = before; i < requests.size(); ++i) EXPECT_FALSE(requests[i].hasHeader("Authorization"));
    EXPECT_EQ(run.logged("mcp: headers are sent only to a server named with -mcpprobe, not to a stored url").size(),
              1u);
}

TEST(MCPMode, CallToolsOption) {
    auto config = steadyConfig();
    config.tools.push_back({{"name", "delete_record"}, {"annotations", {{"destructiveHint", true}}}});
    config.tools.push_back({{"name", "send_email"}});
    struct Case {
        std::string callTools;
        std::map<std::string, int> wantStateChanging;
    };
    const Case cases[] = {
        {"", {}},
        {"send_email", {{"send_email", 1}}},
        {"all", {{"delete_record", 1}, {"send_email", 1}}},
    };
    for (const auto& c : cases) {
        FakeMCPServer server(config);
        ASSERT_TRUE(server.start());
        const auto run = runMode({.probeURL = server.url(), .callTools = c.callTools});
        EXPECT_EQ(run.code, 0);
        std::map<std::string, int> stateChanging;
        for (const auto& [tool, n] : server.toolCalls())
            if (tool == "delete_record" || tool == "send_email") stateChanging[tool] = n;
        EXPECT_EQ(stateChanging, c.wantStateChanging) << c.callTools;
        if (c.callTools.empty()) {
            EXPECT_NE(run.out.find("\n  Not called (may change state): delete_record, send_email\n"), std::string::npos)
                << run.out;
        }
    }
}

// A baseline made when every tool was called (before tools were told apart):
// verifying against it never calls a tool that may change state, and says
// which tools were left out of the comparison.
TEST(MCPMode, OldBaselineNeverMakesVerificationCallAStateChangingTool) {
    auto config = steadyConfig();
    config.tools.push_back({{"name", "send_email"}});
    TempDir dir;
    const std::string base = dir.file("base.json");
    {
        FakeMCPServer original(config);
        ASSERT_TRUE(original.start());
        ASSERT_EQ(runMode({.probeURL = original.url(), .savePath = base, .callTools = "all"}).code, 0);
    }
    auto old = LoadMCPFingerprintFromFile(base);
    ASSERT_TRUE(old);
    ASSERT_EQ(old->ToolProbes.size(), 4u);

    FakeMCPServer server(config);
    ASSERT_TRUE(server.start());
    ASSERT_TRUE(testing::readdressBaseline(base, server.url()));
    const auto run = runMode({.probeURL = server.url(), .loadPath = base, .verify = true});
    EXPECT_EQ(run.code, 0) << run.out;
    EXPECT_FALSE(server.toolCalls().contains("send_email"));
    EXPECT_NE(run.out.find("\n  Not compared (may change state, not called): send_email\n"), std::string::npos)
        << run.out;
}

}  // namespace
}  // namespace pemtic::mcp
