#include "cli/option_choices.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "cli/documents.hpp"
#include "cli/options.hpp"
#include "siem/sink_factory.hpp"

using namespace pemtic;

// Every offered value is one the program takes for its option: each option
// exists, and a run given the value does not reject it as unknown.
TEST(OptionChoices, EveryValueIsAccepted) {
    const auto declared = cli::describeOptions();
    for (const auto& choice : cli::optionChoices()) {
        SCOPED_TRACE(choice.option);
        EXPECT_TRUE(std::ranges::any_of(declared, [&](const auto& o) { return o.name == choice.option; }));
        EXPECT_FALSE(choice.values.empty());
        for (const auto& value : choice.values) {
            SCOPED_TRACE(value);
            auto cl = std::make_unique<cli::CommandLine>();
            core::FlagSet flags("pemtic");
            cli::declareOptions(flags, *cl);
            ASSERT_TRUE(flags.parse({"-" + choice.option, value}).ok());
            ASSERT_TRUE(cli::checkOptionValues(flags, *cl).ok());
            EXPECT_EQ(cli::promptSetError(cl->model.promptset), "");
            const auto sink = siem::validateSIEMConfig(cl->siem);
            if (!sink) {
                EXPECT_EQ(sink.error().message().find("unknown siem mode"), std::string::npos);
            }
            if (choice.option == "provider") {
                const auto help = std::ranges::find_if(declared, [](const auto& o) { return o.name == "provider"; });
                EXPECT_NE(help->help.find(value), std::string::npos) << "the -provider help does not list it";
            }
        }
    }
}
