#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "cli/options.hpp"
#include "cli/settings.hpp"
#include "core/log.hpp"

using namespace pemtic;

namespace {
cli::Options parse(std::vector<std::string> args) {
    core::FlagSet flags("pemtic");
    cli::OptionTable table(flags);
    auto outcome = flags.parse(std::move(args));
    EXPECT_TRUE(outcome.ok()) << outcome.message;
    return table.collect();
}
}  // namespace

TEST(Options, DefaultsAndGivenSet) {
    auto o = parse({"-temp", "0.2", "--timeout=120", "-demo"});
    EXPECT_EQ(o.siem, "stdout");
    EXPECT_EQ(o.analysegenome, 60);
    EXPECT_EQ(o.workers, 3);
    EXPECT_EQ(o.timeout, 120);
    EXPECT_DOUBLE_EQ(o.topp, 1.0);
    EXPECT_EQ(o.promptset, "general");
    EXPECT_EQ(o.datadogSite, "datadoghq.com");
    EXPECT_EQ(o.lokiLabels, "app=ai-trelk");
    EXPECT_TRUE(o.demo);
    // Given with its default value still counts as given.
    EXPECT_TRUE(o.given.contains("temp"));
    EXPECT_TRUE(o.given.contains("timeout"));
    EXPECT_FALSE(o.given.contains("topp"));
}

TEST(Options, SiemConfigCopiesValuesAndConvertsMilliseconds) {
    auto c = cli::siemConfigFrom(parse({"-siem", "splunk", "-siem.backoff-ms", "0x10", "-splunk.token", "t",
                                        "-siem.tls.insecure", "-siem.retries", "-1"}));
    EXPECT_EQ(c.Mode, "splunk");
    EXPECT_EQ(c.BaseBackoff, std::chrono::milliseconds(16));
    EXPECT_EQ(c.MaxBackoff, std::chrono::milliseconds(5000));
    EXPECT_EQ(c.Timeout, std::chrono::milliseconds(15000));
    EXPECT_EQ(c.MaxRetries, -1);  // defaults for odd values are the sink factory's business
    EXPECT_TRUE(c.TLSInsecure);
    EXPECT_EQ(c.SplunkToken, "t");
    EXPECT_EQ(c.SplunkSource, "ai-trelk");
    EXPECT_EQ(c.SentinelLogType, "AITRELKVerifications");
    EXPECT_EQ(c.SentinelTimeField, "EventUTC");
    EXPECT_EQ(c.ElasticIndex, "ai-trelk-verifications");
}

TEST(VerifierSettings, WeightsNormaliseAndThresholdsClamp) {
    struct Case {
        std::vector<std::string> args;
        double w[4];
        bool warns;
    };
    const std::vector<Case> cases = {
        {{}, {0.32, 0.25, 0.18, 0.25}, false},
        {{"-w.behavioral", "0", "-w.pattern", "0", "-w.style", "0", "-w.ngram", "0"}, {0.25, 0.25, 0.25, 0.25}, true},
        {{"-w.behavioral", "2", "-w.pattern", "2", "-w.style", "0", "-w.ngram", "-1"}, {0.5, 0.5, 0, 0}, false},
        {{"-w.behavioral", "-1", "-w.pattern", "-1", "-w.style", "-1", "-w.ngram", "-1"},
         {0.25, 0.25, 0.25, 0.25},
         true},
        {{"-w.behavioral", "nan"}, {0.25, 0.25, 0.25, 0.25}, true},
    };
    for (const auto& c : cases) {
        std::ostringstream log;
        core::log::setOutput(&log);
        auto s = cli::verifierSettingsFrom(parse(c.args));
        core::log::setOutput(nullptr);
        EXPECT_NEAR(s.BehavioralWeight, c.w[0], 1e-12);
        EXPECT_NEAR(s.PatternWeight, c.w[1], 1e-12);
        EXPECT_NEAR(s.StyleWeight, c.w[2], 1e-12);
        EXPECT_NEAR(s.NgramWeight, c.w[3], 1e-12);
        EXPECT_EQ(log.str().find("all verification weights were zero, using equal weights") != std::string::npos,
                  c.warns);
    }
    auto s = cli::verifierSettingsFrom(parse({"-t.pattern", "1.5", "-t.style", "-0.2", "-t.ngram", "nan"}));
    EXPECT_EQ(s.PatternThreshold, 1);
    EXPECT_EQ(s.StyleThreshold, 0);
    EXPECT_TRUE(std::isnan(s.NgramThreshold));
    EXPECT_EQ(s.BehavioralThreshold, 0.85);
    EXPECT_EQ(s.OverallThreshold, 0.8);
}

TEST(PromptSet, UnknownNameListsTheEightSets) {
    EXPECT_EQ(cli::promptSetError("general"), "");
    EXPECT_EQ(cli::promptSetError("General"),
              "error: unknown -promptset \"General\" (valid: general, medical, finance, energy, legal, "
              "cybersecurity, education, retail)\n");
}
