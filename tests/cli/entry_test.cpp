// Drives the real binary through its start-up and dispatch paths.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/json/json_read.hpp"
#include "support/run_process.hpp"
#include "support/text_search.hpp"

using pemtic::testing::contains;
using pemtic::testing::pemticBinary;
using pemtic::testing::ProcessResult;
using pemtic::testing::runProcess;

namespace {
ProcessResult runPemtic(const std::vector<std::string>& args, const std::string& stdinText = "") {
    pemtic::testing::ProcessOptions opts;
    opts.stdinText = stdinText;
    return runProcess(pemticBinary(), args, opts);
}
const std::string kBanner =
    "AI Trelk Verification System v1.7.36 (strict real-data mode by default)\n" + std::string(60, '=') + "\n";
}  // namespace

TEST(Entry, VersionWinsOverEverythingElse) {
    auto r = runPemtic({"-version", "-promptset", "nosuch", "-siem", "bad", "-mcpprobe", "http://127.0.0.1:1/mcp"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "Pemtic 1.7.36\n");
    EXPECT_EQ(r.err, "");
    for (const std::string flag : {"-V", "--version"}) {
        auto v = runPemtic({flag, "-fleet", "d", "-mcpload", "f.json"});
        EXPECT_EQ(v.status, 0) << flag;
        EXPECT_EQ(v.out, "Pemtic 1.7.36\n") << flag;
    }
}

// A usage error is one line on standard error and status 1 ("could not
// check"), never 2, which says "not authentic".
TEST(Entry, UsageErrorsAreOneLineAndStatusOne) {
    struct Case {
        std::vector<std::string> args;
        std::string line;
    };
    const std::vector<Case> cases = {
        {{"-workrs", "4"}, "flag provided but not defined: -workrs (did you mean -workers?)"},
        {{"-nosuch"}, "flag provided but not defined: -nosuch"},
        {{"-diff", "a.json"}, "flag provided but not defined: -diff"},
        {{"-timeout", "soon"}, "invalid value \"soon\" for flag -timeout: parse error"},
        {{"-timeout"}, "flag needs an argument: -timeout"},
        {{"-verdict", "maybe"}, "invalid value \"maybe\" for flag -verdict: want score, test or both"},
        {{"-mcpload", "f.json", "-mcp.timing", "strict"},
         "invalid value \"strict\" for flag -mcp.timing: want warn or fail"},
        {{"-log.level", "trace"}, "invalid value \"trace\" for flag -log.level: want debug|info|warn|error"},
        {{"-json", "false", "-siem", "none"},
         "unexpected argument \"false\" (a switch takes its value after \"=\", as in -json=false)"},
        {{"-loadfp", "f.json", "extra", "-verifystdin"}, "unexpected argument \"extra\""},
        {{"--", "-demo"}, "unexpected argument \"-demo\""},
        {{"-workers", "0"}, "invalid value \"0\" for flag -workers: must be between 1 and 8"},
        {{"-fleet.parallel", "9"}, "invalid value \"9\" for flag -fleet.parallel: must be between 1 and 8"},
        {{"-temp", "1.5"}, "invalid value \"1.5\" for flag -temp: must be between 0 and 1"},
        {{"-t.pattern", "1.5"}, "invalid value \"1.5\" for flag -t.pattern: must be between 0 and 1"},
        {{"-w.style", "-0.2"}, "invalid value \"-0.2\" for flag -w.style: must be between 0 and 1"},
        {{"-w.style", "inf"}, "invalid value \"+Inf\" for flag -w.style: must be between 0 and 1"},
        {{"-w.ngram", "nan"}, "invalid value \"NaN\" for flag -w.ngram: must be between 0 and 1"},
        {{"-w.behavioral", "1e308"}, "invalid value \"1e+308\" for flag -w.behavioral: must be between 0 and 1"},
        {{"-alpha", "1"}, "invalid value \"1\" for flag -alpha: must lie strictly between 0 and 1"},
        {{"-maxtokens", "8"}, "invalid value \"8\" for flag -maxtokens: must be between 16 and 1048576"},
        {{"-probe.max-failed", "101"}, "invalid value \"101\" for flag -probe.max-failed: must be between 0 and 100"},
        {{"-probe.max-reply-mb", "0"}, "invalid value \"0\" for flag -probe.max-reply-mb: must be between 1 and 4096"},
        {{"-reasoning", "max"}, "invalid value \"max\" for flag -reasoning: want none|minimal|low|medium|high|default"},
        {{"-openai.api", "completions"}, "invalid value \"completions\" for flag -openai.api: want chat or responses"},
        {{"-probe.length-retry-tokens", "1024"},
         "-probe.length-retry-tokens 1024 must exceed -maxtokens 1024, or be 0"},
        {{"-listmodels", "-reasoning", "low"}, "-reasoning cannot be used with -listmodels"},
        {{"-fleet", "d", "-mcpload", "f.json"}, "-fleet and -mcpload cannot be used together"},
        {{"-mcpconfig", "c.json", "-mcpprobe", "http://127.0.0.1:1/mcp"},
         "-mcpprobe and -mcpconfig cannot be used together"},
        {{"-listmodels", "-siem.flush"}, "-listmodels and -siem.flush cannot be used together"},
        {{"-diff1", "x.json"}, "-diff1 needs -diff2"},
        {{"-diff2", "x.json"}, "-diff2 needs -diff1"},
        {{"-mcpload", "f.json", "-provider", "openai"}, "-provider cannot be used with -mcpload"},
        {{"-fleet", "d", "-promptset", "medical"}, "-promptset cannot be used with -fleet"},
        {{"-mcpconfig", "c.json", "-mcp.headers", "A: b"}, "-mcp.headers cannot be used with -mcpconfig"},
        {{"-mcpprobe", "http://127.0.0.1:1/mcp", "-mcpbaselines", "d"}, "-mcpbaselines cannot be used with -mcpprobe"},
        {{"-mcpbaselines", "d"}, "-mcpbaselines needs -mcpconfig"},
        {{"-mcpsave", "s.json"}, "-mcpsave needs -mcpprobe, -mcpcmd or -mcpload"},
        {{"-mcp.call-tools", "all"}, "-mcp.call-tools needs -mcpprobe, -mcpcmd, -mcpload or -mcpconfig"},
        {{"-fleet.parallel", "2"}, "-fleet.parallel needs -fleet"},
        {{"-diff1", "a", "-diff2", "b", "-verdict", "test"}, "-verdict cannot be used with -diff1"},
        {{"-diff1", "a", "-diff2", "b", "-json"},
         "-json cannot be used with -diff1: the fingerprint comparison has no JSON form"},
        {{"-fleet", "d", "-json"}, "-json cannot be used with -fleet: the fleet has no JSON form"},
        {{"-siem.flush", "-json"}, "-json cannot be used with -siem.flush: the spool flush has no JSON form"},
        {{"-diff1", "a", "-diff2", "b", "-summary", "s.md"}, "-summary cannot be used with -diff1"},
        {{"-listmodels", "-summary", "s.md"}, "-summary cannot be used with -listmodels"},
        {{"-demo", "-summary", ""}, "-summary needs a file"},
    };
    for (const auto& c : cases) {
        std::string joined;
        for (const auto& a : c.args) joined += a + " ";
        auto r = runPemtic(c.args);
        EXPECT_EQ(r.status, 1) << joined << "\n" << r.err;
        EXPECT_EQ(r.err, "pemtic: " + c.line + " (see pemtic -h)\n") << joined;
        EXPECT_EQ(r.out, "") << joined;
    }
}

// What each mode takes from the other groups, and the options every mode
// takes, pass the mode checks (they fail later, for want of a server).
TEST(Entry, SharedOptionsPassTheModeChecks) {
    const std::vector<std::vector<std::string>> lines = {
        {"-fleet", "/nonexistent", "-model", "m", "-azure", "-probe", "3", "-workers", "2", "-verdict", "test",
         "-timeout", "5", "-siem", "none"},
        {"-listmodels", "-provider", "nosuch", "-endpoint", "http://127.0.0.1:1/v1", "-model", "m", "-siem", "none"},
        {"-mcpconfig", "/nonexistent.json", "-mcpbaselines", "/nonexistent", "-mcp.call-tools", "all", "-json",
         "-summary", "/nonexistent/s.md"},
        {"-mcpload", "/nonexistent.json", "-mcpsarif", "/nonexistent/x.sarif", "-mcpjson", "-siem.retries", "1"},
    };
    for (const auto& args : lines) {
        auto r = runPemtic(args);
        EXPECT_EQ(r.status, 1) << args[0] << "\n" << r.err;
        EXPECT_FALSE(contains(r.err, "(see pemtic -h)")) << args[0] << "\n" << r.err;
    }
}

TEST(Entry, HelpGoesToStandardOutputGroupedByMode) {
    for (const std::string flag : {"-h", "-help", "--help"}) {
        auto r = runPemtic({flag});
        EXPECT_EQ(r.status, 0) << flag;
        EXPECT_EQ(r.err, "") << flag;
        EXPECT_TRUE(r.out.starts_with("Usage:\n  pemtic [-loadfp FILE] [options]\n")) << r.out;
    }
    const std::string help = runPemtic({"-h"}).out;
    // Sections in the order of the mode table, each option under its own.
    std::size_t last = 0;
    for (const std::string heading :
         {"\nGeneral options (every mode):\n", "\nModel training and verification:\n",
          "\nVerdict (model workflow and -fleet):\n",
          "\nFleet (-fleet):\n  (also takes -model, -azure, -probe, -workers, -probe.retry-max-wait-ms, "
          "-probe.max-failed, -probe.max-reply-mb, -probe.length-retry-tokens)\n",
          "\nModel listing (-listmodels):\n  (also takes -provider, -endpoint, -model, -azure, -probe.max-reply-mb)\n",
          "\nFingerprint comparison (-diff1, -diff2):\n", "\nMCP server (-mcpprobe, -mcpcmd, -mcpload)",
          "\nMCP configuration (-mcpconfig):\n", "\nOutput and SIEM (every mode):\n"}) {
        const auto at = help.find(heading);
        ASSERT_NE(at, std::string::npos) << heading;
        EXPECT_GT(at, last) << heading;
        last = at;
    }
    EXPECT_TRUE(contains(help,
                         "  -siem string\n    \tSIEM mode: "
                         "none|stdout|splunk|sentinel|sentinel-ingest|datadog|elastic|loki|webhook|otlp|syslog "
                         "(default \"stdout\")\n"));
    EXPECT_TRUE(contains(help, "  -temp float\n    \tSampling temperature for provider calls (0..1) (default 0.2)\n"));
    EXPECT_TRUE(contains(help, "  -minverify int\n    \tAccepted for compatibility; has no effect (default 20)\n"));
    EXPECT_TRUE(contains(help, "  -V\tPrint version and exit (as -version)\n"));
    // Every option once.
    EXPECT_EQ(help.find("  -timeout int\n"), help.rfind("  -timeout int\n"));
}

TEST(Entry, StartUpChecksInOrder) {
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string errPart;
        bool banner;
    };
    const std::vector<Case> cases = {
        {{"-promptset", "General"},
         1,
         "error: unknown -promptset \"General\" (valid: general, medical, finance, energy, legal, cybersecurity, "
         "education, retail)\n",
         false},
        {{"-siem", "nosuch"}, 1, "msg=\"siem init failed\"", false},
        {{"-analysegenome", "49"}, 1, "msg=\"analysegenome too small\" provided=49 minimum=50", false},
        {{"-analysegenome", "50"}, 1, "msg=\"analysegenome requires -provider\"", true},
        {{}, 1, "msg=\"analysegenome requires -provider\"", true},
        {{"-demo"}, 1, "msg=\"analysegenome requires -provider\"", true},
        {{"-analysegenome", "0"}, 1, "no -loadfp provided. Train with real data using either:\n", true},
        {{"-analysegenome", "-3", "-minverify", "100", "-verify"}, 1, "  -demo (to allow synthetic)\n", true},
        {{"-trainstdin", "-analysegenome", "10"}, 1, "analysegenome too small", false},
    };
    for (const auto& c : cases) {
        auto r = runPemtic(c.args);
        std::string joined;
        for (const auto& a : c.args) joined += a + " ";
        EXPECT_EQ(r.status, c.status) << joined << "\n" << r.err;
        EXPECT_TRUE(contains(r.err, c.errPart)) << joined << "\n" << r.err;
        EXPECT_EQ(r.out, c.banner ? kBanner : "") << joined;
    }
}

TEST(Entry, DiffModeSkipsTheSinkCheck) {
    auto r = runPemtic({"-diff1", "/nonexistent/a.json", "-diff2", "/nonexistent/b.json", "-siem", "nosuch"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(contains(r.err, "load /nonexistent/a.json: ")) << r.err;
    EXPECT_FALSE(contains(r.err, "siem"));
}

TEST(Entry, McpModePrintsNoBanner) {
    auto r = runPemtic({"-mcpprobe", "http://127.0.0.1:1/mcp", "-timeout", "5"});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_FALSE(contains(r.out, "AI Trelk Verification System"));
}

// Weights that only differ by a common factor weigh the same; the report's
// match is that of the plain weights.
TEST(Entry, VerifierWeightsAreNormalised) {
    // Weights that only differ by a common factor weigh the same; the
    // report's match is that of the plain weights, whatever their size.
    const auto matchOf = [](const std::vector<std::string>& weights) {
        std::vector<std::string> args = {"-demo", "-analysegenome", "0", "-json", "-siem", "none"};
        args.insert(args.end(), weights.begin(), weights.end());
        auto r = runPemtic(args);
        EXPECT_EQ(r.status, 2) << r.err;  // the demo verification set is deliberately unlike its training set
        auto report = pemtic::core::parseJson(r.out);
        EXPECT_TRUE(report) << r.out;
        const double match = report ? (*report)["match_percentage"].get<double>() : -1;
        return std::make_pair(match, r.err);
    };
    const auto [plain, plainLog] = matchOf({"-w.behavioral", "1", "-w.pattern", "1", "-w.style", "0", "-w.ngram", "0"});
    const auto [half, halfLog] =
        matchOf({"-w.behavioral", "0.5", "-w.pattern", "0.5", "-w.style", "0", "-w.ngram", "0"});
    EXPECT_EQ(half, plain);
    EXPECT_GT(plain, 0);
    const auto [equal, equalLog] = matchOf({"-w.behavioral", "1", "-w.pattern", "1", "-w.style", "1", "-w.ngram", "1"});
    const auto [zero, zeroLog] = matchOf({"-w.behavioral", "0", "-w.pattern", "0", "-w.style", "0", "-w.ngram", "0"});
    EXPECT_EQ(zero, equal);
    EXPECT_TRUE(contains(zeroLog, "level=WARN msg=\"all verification weights were zero, using equal weights\""));
    EXPECT_FALSE(contains(equalLog, "all verification weights were zero"));
}
