#include "cli/options.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <sstream>

#include "cli/documents.hpp"
#include "cli/run_modes.hpp"
#include "core/base/log.hpp"
#include "core/text/format.hpp"

using namespace pemtic;

namespace {

// The parsed command line; heap-held because the flags were bound to its members.
std::unique_ptr<cli::CommandLine> parse(std::vector<std::string> args) {
    auto cl = std::make_unique<cli::CommandLine>();
    core::FlagSet flags("pemtic");
    cli::declareOptions(flags, *cl);
    auto outcome = flags.parse(std::move(args));
    EXPECT_TRUE(outcome.ok()) << outcome.message;
    cl->model.given = flags.given();
    return cl;
}

}  // namespace

TEST(Options, DefaultsAndGivenSet) {
    auto cl = parse({"-temp", "0.2", "--timeout=120", "-demo"});
    const auto& o = cl->model;
    EXPECT_EQ(cl->siem.Mode, "stdout");
    EXPECT_EQ(o.analysegenome, 60);
    EXPECT_EQ(o.workers, 3);
    EXPECT_EQ(o.timeout, 120);
    EXPECT_DOUBLE_EQ(o.topp, 1.0);
    EXPECT_EQ(o.promptset, "general");
    EXPECT_EQ(cl->siem.sink<siem::DatadogSettings>().Site, "datadoghq.com");
    EXPECT_EQ(cl->siem.sink<siem::LokiSettings>().Labels, "app=ai-trelk");
    EXPECT_TRUE(o.demo);
    // Given with its default value still counts as given.
    EXPECT_TRUE(o.given.contains("temp"));
    EXPECT_TRUE(o.given.contains("timeout"));
    EXPECT_FALSE(o.given.contains("topp"));
}

TEST(Options, SiemSettingsAreBoundAsGiven) {
    auto cl = parse({"-siem", "splunk", "-siem.backoff-ms", "0x10", "-splunk.token", "t", "-siem.tls.insecure",
                     "-siem.retries", "-1"});
    const auto& c = cl->siem;
    EXPECT_EQ(c.Mode, "splunk");
    EXPECT_EQ(c.BackoffMs, 16);
    EXPECT_EQ(c.BackoffMaxMs, 5000);
    EXPECT_EQ(c.TimeoutMs, 15000);
    EXPECT_EQ(c.MaxRetries, -1);  // defaults for odd values are the sink factory's business
    EXPECT_TRUE(c.TLSInsecure);
    EXPECT_EQ(c.sink<siem::SplunkSettings>().Token, "t");
    EXPECT_EQ(c.sink<siem::SplunkSettings>().Source, "ai-trelk");
    EXPECT_EQ(c.sink<siem::SentinelSettings>().LogType, "AITRELKVerifications");
    EXPECT_EQ(c.sink<siem::SentinelSettings>().TimeField, "event_utc");
    EXPECT_EQ(c.sink<siem::ElasticSettings>().Index, "ai-trelk-verifications");
}

TEST(Options, EveryVerifierAspectHasItsWeightAndThreshold) {
    auto cl = parse({"-w.ngram", "0.5", "-t.style", "0.1", "-t.overall", "0.7", "-mcpprobe", "http://127.0.0.1:1/mcp",
                     "-mcpverify"});
    using verification::ModelAspect;
    using verification::row;
    EXPECT_EQ(cl->verifier.Weights[row(ModelAspect::Ngram)], 0.5);
    EXPECT_EQ(cl->verifier.Weights[row(ModelAspect::Behavioral)], 0.32);
    EXPECT_EQ(cl->verifier.Thresholds[row(ModelAspect::Style)], 0.1);
    EXPECT_EQ(cl->verifier.Thresholds[row(ModelAspect::Pattern)], 0.8);
    EXPECT_EQ(cl->verifier.OverallThreshold, 0.7);
    EXPECT_EQ(cl->mcp.probeURL, "http://127.0.0.1:1/mcp");
    EXPECT_TRUE(cl->mcp.verify);
    EXPECT_FALSE(cl->mcp.json);
}

TEST(PromptSet, UnknownNameListsTheEightSets) {
    EXPECT_EQ(cli::promptSetError("general"), "");
    EXPECT_EQ(cli::promptSetError("General"),
              "error: unknown -promptset \"General\" (valid: general, medical, finance, energy, legal, "
              "cybersecurity, education, retail)\n");
}

// -h and the manual page list options by group: one outside every group would be left out.
TEST(Options, EveryOptionBelongsToAGroupAModeTakes) {
    for (const auto& option : cli::describeOptions()) {
        SCOPED_TRACE(option.name);
        const auto* group = cli::optionGroup(option.group);
        ASSERT_NE(group, nullptr);
        EXPECT_NE(cli::modesTaking(option.name, option.group), 0);
    }
}

// -h and the manual page show the help texts, and the README quotes them: each
// range the program enforces is stated in its option's help, as "LOW-HIGH",
// "LOW..HIGH" or, with both ends excluded, "LOW < x < HIGH".
TEST(Options, EveryEnforcedRangeIsInItsHelpText) {
    const auto declared = cli::describeOptions();
    for (const auto& range : cli::optionRanges()) {
        SCOPED_TRACE(range.option);
        const auto option = std::ranges::find_if(declared, [&](const auto& o) { return o.name == range.option; });
        ASSERT_NE(option, declared.end());
        const std::string low = core::strformat("%.15g", range.low), high = core::strformat("%.15g", range.high);
        if (range.open) {
            EXPECT_TRUE(option->help.find(low + " < ") != std::string::npos &&
                        option->help.find(" < " + high) != std::string::npos)
                << option->help;
        } else {
            EXPECT_TRUE(option->help.find("(" + low + "-" + high + ")") != std::string::npos ||
                        option->help.find("(" + low + ".." + high + ")") != std::string::npos)
                << option->help;
        }
    }
}

// The listing adds "(default X)" after the help, and the manual page "Default: X.":
// a help text that says its default too shows it twice.
TEST(Options, NoHelpTextRepeatsItsDefault) {
    for (const auto& option : cli::describeOptions()) {
        if (!option.defaultText) continue;
        SCOPED_TRACE(option.name);
        EXPECT_EQ(option.help.find("default " + *option.defaultText), std::string::npos) << option.help;
        EXPECT_EQ(option.help.find("default: " + *option.defaultText), std::string::npos) << option.help;
    }
}

// The -provider help is built from the provider rows; scripts and docs quote it.
TEST(Options, ProviderHelpListsTheProviders) {
    const auto declared = cli::describeOptions();
    const auto provider = std::ranges::find_if(declared, [](const auto& o) { return o.name == "provider"; });
    ASSERT_NE(provider, declared.end());
    EXPECT_EQ(provider->help, "Provider: openai|openai_compat|anthropic|gemini");
}
