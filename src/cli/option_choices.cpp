#include "cli/option_choices.hpp"

#include "core/base/log.hpp"
#include "core/report/colour_choice.hpp"
#include "model/probe/prompt_sets.hpp"
#include "model/providers/provider_table.hpp"
#include "model/providers/reasoning.hpp"
#include "model/verification/verifier.hpp"
#include "siem/sink_table.hpp"

namespace pemtic::cli {

std::vector<OptionChoices> optionChoices() {
    OptionChoices siem{"siem", {}};
    const siem::SinkTable sinks;
    siem::forEachSink(sinks, [&](const auto& row) { siem.values.emplace_back(row.kMode); });

    OptionChoices provider{"provider", {}};
    for (const auto& row : providers::providerRows()) provider.values.emplace_back(row.name);

    OptionChoices promptset{"promptset", {}};
    for (const auto& set : probe::industryPromptSets()) promptset.values.emplace_back(set.name);

    OptionChoices verdict{"verdict", {}};
    using verification::VerdictRule;
    for (const VerdictRule rule : {VerdictRule::Score, VerdictRule::Test, VerdictRule::Both})
        verdict.values.emplace_back(verification::verdictRuleName(rule));

    OptionChoices reasoning{"reasoning", {}};
    using providers::Reasoning;
    for (const Reasoning r :
         {Reasoning::None, Reasoning::Minimal, Reasoning::Low, Reasoning::Medium, Reasoning::High, Reasoning::Default})
        reasoning.values.emplace_back(providers::reasoningName(r));

    OptionChoices api{"openai.api", {}};
    for (const providers::OpenAIAPI a : {providers::OpenAIAPI::Chat, providers::OpenAIAPI::Responses})
        api.values.emplace_back(providers::openAIAPIName(a));

    OptionChoices timing{"mcp.timing", {"warn", "fail"}};
    OptionChoices answers{"mcp.answers", {"warn", "strict"}};

    OptionChoices logLevel{"log.level", {}};
    for (const core::log::Level level :
         {core::log::Level::Debug, core::log::Level::Info, core::log::Level::Warn, core::log::Level::Error})
        logLevel.values.emplace_back(core::log::levelWord(level));

    OptionChoices colour{"color", {}};
    for (const core::ColourMode mode : {core::ColourMode::Auto, core::ColourMode::Always, core::ColourMode::Never})
        colour.values.emplace_back(core::colourModeName(mode));

    return {std::move(logLevel), std::move(colour),    std::move(siem), std::move(provider), std::move(promptset),
            std::move(verdict),  std::move(reasoning), std::move(api),  std::move(timing),   std::move(answers)};
}

}  // namespace pemtic::cli
