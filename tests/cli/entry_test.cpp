// Drives the real binary through its start-up and dispatch paths.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/run_process.hpp"

using pemtic::testing::pemticBinary;
using pemtic::testing::ProcessResult;
using pemtic::testing::runProcess;

namespace {
ProcessResult runPemtic(const std::vector<std::string>& args, const std::string& stdinText = "") {
    pemtic::testing::ProcessOptions opts;
    opts.stdinText = stdinText;
    return runProcess(pemticBinary(), args, opts);
}
bool contains(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }
const std::string kBanner =
    "AI Trelk Verification System v1.7.36 (strict real-data mode by default)\n" + std::string(60, '=') + "\n";
}  // namespace

TEST(Entry, VersionWinsOverEverythingElse) {
    auto r = runPemtic({"-version", "-promptset", "nosuch", "-siem", "bad", "-mcpprobe", "http://127.0.0.1:1/mcp"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "Pemtic 1.7.36\n");
    EXPECT_EQ(r.err, "");
}

TEST(Entry, CommandLineErrorsAndHelp) {
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string errPart;
    };
    const std::vector<Case> cases = {
        {{"-nosuch"}, 2, "flag provided but not defined: -nosuch"},
        {{"-diff", "a.json"}, 2, "flag provided but not defined: -diff"},
        {{"-timeout", "soon"}, 2, "invalid value \"soon\" for flag -timeout"},
        {{"-h"}, 0, "Usage of pemtic:"},
        {{"--help"}, 0, "-analysegenome int"},
    };
    for (const auto& c : cases) {
        auto r = runPemtic(c.args);
        EXPECT_EQ(r.status, c.status) << c.args[0];
        EXPECT_TRUE(contains(r.err, c.errPart)) << r.err;
        EXPECT_EQ(r.out, "");
    }
    auto help = runPemtic({"-help"});
    EXPECT_TRUE(contains(help.err,
                         "  -siem string\n    \tSIEM mode: "
                         "none|stdout|splunk|sentinel|sentinel-ingest|datadog|elastic|loki|webhook|otlp|syslog "
                         "(default \"stdout\")\n"));
    EXPECT_TRUE(
        contains(help.err, "  -temp float\n    \tSampling temperature for provider calls (0..1) (default 0.2)\n"));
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
        {{"-diff1", "only-one.json", "-analysegenome", "0"}, 1, "no -loadfp provided", true},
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

TEST(Entry, DiffModeSkipsPromptSetAndSinkChecks) {
    auto r = runPemtic(
        {"-diff1", "/nonexistent/a.json", "-diff2", "/nonexistent/b.json", "-promptset", "nosuch", "-siem", "nosuch"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(contains(r.err, "load /nonexistent/a.json: ")) << r.err;
    EXPECT_FALSE(contains(r.err, "promptset"));
    EXPECT_FALSE(contains(r.err, "siem"));
}

TEST(Entry, McpModeSkipsProbeCountCheckAndBanner) {
    auto r = runPemtic({"-analysegenome", "10", "-mcpprobe", "http://127.0.0.1:1/mcp", "-timeout", "5"});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_FALSE(contains(r.err, "analysegenome too small"));
    EXPECT_FALSE(contains(r.out, "AI Trelk Verification System"));
}
