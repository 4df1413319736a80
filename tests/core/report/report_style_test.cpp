/*
 * Checks three small choices about terminal output: whether to colour, how wide to print, and how
 * to word a change between two numbers. The functions take the terminal state and environment
 * values as arguments, so the tables cover each combination without touching the real environment.
 */
#include <gtest/gtest.h>

#include "core/report/colour_choice.hpp"
#include "core/report/delta_text.hpp"
#include "core/report/output_width.hpp"

namespace pemtic::core {
namespace {

TEST(ReportStyle, ColourOnlyOnATerminalUnlessAskedFor) {
    struct Case {
        ColourMode mode;
        bool terminal;
        const char* noColour;
        bool want;
    };
    // An explicit mode beats both the terminal and NO_COLOR. In Auto an empty NO_COLOR counts as
    // unset.
    const Case cases[] = {
        {ColourMode::Auto, true, nullptr, true}, {ColourMode::Auto, false, nullptr, false},
        {ColourMode::Auto, true, "1", false},    {ColourMode::Auto, true, "", true},
        {ColourMode::Always, false, "1", true},  {ColourMode::Never, true, nullptr, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(useColour(c.mode, c.terminal, c.noColour), c.want)
            << colourModeName(c.mode) << " terminal=" << c.terminal << " NO_COLOR=" << (c.noColour ? c.noColour : "-");
    EXPECT_EQ(parseColourMode("always"), ColourMode::Always);
    EXPECT_EQ(parseColourMode("yes"), std::nullopt);
}

TEST(ReportStyle, WidthOnATerminalOnly) {
    struct Case {
        bool terminal;
        std::size_t window;
        const char* columns;
        std::optional<std::size_t> want;
    };
    // The window size comes first, then COLUMNS, then 80; zero or a word is no width. Off a
    // terminal there is no limit.
    const Case cases[] = {
        {false, 120, "100", std::nullopt},
        {true, 120, "100", 120},
        {true, 0, "100", 100},
        {true, 0, "wide", 80},
        {true, 0, nullptr, 80},
        {true, 0, "0", 80},
    };
    for (const Case& c : cases) EXPECT_EQ(outputWidth(c.terminal, c.window, c.columns), c.want);
}

TEST(ReportStyle, DeltaIsAbsoluteFromZeroAndCappedAtTenTimes) {
    struct Case {
        double before, after;
        const char* want;
    };
    // The change is divided by the size of the old value, so -4 to -2 is 2/4, or +50.0%. Exactly
    // ten times, 1 to 11, is still printed; 0.01 to 0.31 is thirty times and capped.
    const Case cases[] = {
        {0, 0.0199, "+0.0199"}, {0, 0, "0"},      {100, 104, "+4.0%"}, {2, 1.8, "-10.0%"},
        {0.01, 0.31, "×10+"},   {1, -20, "-×10+"}, {1, 11, "+1000.0%"}, {-4, -2, "+50.0%"}, {3, 3, "0"},
    };
    for (const Case& c : cases) EXPECT_EQ(deltaText(c.before, c.after), c.want) << c.before << " -> " << c.after;
}

}  // namespace
}  // namespace pemtic::core
