// Drives the real binary through its start-up and dispatch paths.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/json_read.hpp"
#include "support/run_process.hpp"
#include "support/text_search.hpp"

using pemtic::testing::pemticBinary;
using pemtic::testing::ProcessResult;
using pemtic::testing::runProcess;
using pemtic::testing::contains;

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

// A weight or threshold that is not a finite number is a command-line error;
// huge finite weights are normalised without overflow.
TEST(Entry, VerifierWeightsAndThresholdsMustBeFinite) {
    struct Bad {
        std::vector<std::string> args;
        std::string message;
    };
    const std::vector<Bad> bad = {
        {{"-w.style", "inf"},
         "invalid value \"+Inf\" for flag -w.style: weights and thresholds must be finite numbers"},
        {{"-w.behavioral", "-inf"}, "invalid value \"-Inf\" for flag -w.behavioral"},
        {{"-w.ngram", "nan"}, "invalid value \"NaN\" for flag -w.ngram"},
        {{"-t.pattern", "NaN"}, "invalid value \"NaN\" for flag -t.pattern"},
        {{"-t.overall", "infinity"}, "invalid value \"+Inf\" for flag -t.overall"},
    };
    for (const auto& c : bad) {
        std::vector<std::string> args = {"-demo", "-analysegenome", "0", "-json"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        auto r = runPemtic(args);
        EXPECT_EQ(r.status, 2) << c.args[0];
        EXPECT_TRUE(contains(r.err, c.message)) << r.err;
        EXPECT_TRUE(contains(r.err, "Usage of pemtic:")) << r.err;
        EXPECT_EQ(r.out, "") << c.args[0];
    }

    // Weights that only differ by a common factor weigh the same; the
    // report's match is that of the plain weights, whatever their size.
    const auto matchOf = [](const std::vector<std::string>& weights) {
        std::vector<std::string> args = {"-demo", "-analysegenome", "0", "-json", "-siem", "none"};
        args.insert(args.end(), weights.begin(), weights.end());
        auto r = runPemtic(args);
        EXPECT_EQ(r.status, 2) << r.err;  // the demo verification set is deliberately unlike its training set
        auto report = pemtic::core::parseFirstJsonValue(r.out.substr(r.out.find('{')));
        EXPECT_TRUE(report) << r.out;
        const double match = report ? (*report)["match_percentage"].get<double>() : -1;
        return std::make_pair(match, r.err);
    };
    const auto [plain, plainLog] = matchOf({"-w.behavioral", "1", "-w.pattern", "1", "-w.style", "0", "-w.ngram", "0"});
    const auto [huge, hugeLog] =
        matchOf({"-w.behavioral", "1e308", "-w.pattern", "1e308", "-w.style", "0", "-w.ngram", "0"});
    EXPECT_EQ(huge, plain);
    EXPECT_GT(plain, 0);
    const auto [equal, equalLog] = matchOf({"-w.behavioral", "1", "-w.pattern", "1", "-w.style", "1", "-w.ngram", "1"});
    const auto [zero, zeroLog] = matchOf({"-w.behavioral", "0", "-w.pattern", "0", "-w.style", "0", "-w.ngram", "0"});
    EXPECT_EQ(zero, equal);
    EXPECT_TRUE(contains(zeroLog, "level=WARN msg=\"all verification weights were zero, using equal weights\""));
    EXPECT_FALSE(contains(equalLog, "all verification weights were zero"));
}
