/*
 * Checks the plain text tables printed to a terminal. tableLines sizes the columns, shrinks them
 * when a width is given, and returns one string per line; cutToWidth shortens a single cell.
 * Widths are terminal columns, not bytes or characters, so the sample data mixes in Chinese names
 * that take two columns each character.
 */
#include "core/report/table.hpp"

#include <gtest/gtest.h>

namespace pemtic::core {
namespace {

// A fleet-like table: short columns, one long address, free text last.
Table fleetLike() {
    Table t;
    t.heading = {"FINGERPRINT", "ENDPOINT", "VERDICT", "MATCH", "FIRST ANOMALY"};
    t.rows = {{"gpt-4o.json", "https://api.example.com/v1/chat/completions", "AUTHENTIC", "93.1%", "-"},
              {"模型.json", "(provider default)", "NOT AUTHENTIC", "61.0%",
               "response length changed by 41% against the reference answers"}};
    // Indexes from zero: VERDICT and MATCH, which must never be shortened because a cut verdict or
    // number could mislead.
    t.keepWhole = {2, 3};
    return t;
}

TEST(Table, FitsTheWidthGivenAndCutsNothingWithoutOne) {
    struct Case {
        std::optional<std::size_t> width;
        std::vector<std::string> want;
    };
    // Two spaces separate the columns, so five columns spend 8 on gaps. At width 60 the columns
    // get 11 + 11 + 13 + 5 + 12 = 52, and the gaps make it exactly 60. "模型.json" is 9 columns wide
    // and gets 4 spaces to reach the next column at 13.
    const Case cases[] = {
        {std::nullopt,
         {"FINGERPRINT  ENDPOINT                                     VERDICT        MATCH  FIRST ANOMALY",
          "gpt-4o.json  https://api.example.com/v1/chat/completions  AUTHENTIC      93.1%  -",
          "模型.json    (provider default)                           NOT AUTHENTIC  61.0%  response length changed by "
          "41% against the reference answers"}},
        {120,
         {"FINGERPRINT  ENDPOINT                                   VERDICT        MATCH  FIRST ANOMALY",
          "gpt-4o.json  https://api.example.com/v1/chat/completi…  AUTHENTIC      93.1%  -",
          "模型.json    (provider default)                         NOT AUTHENTIC  61.0%  response length changed by "
          "41% against th…"}},
        {80,
         {"FINGERPRINT  ENDPOINT               VERDICT        MATCH  FIRST ANOMALY",
          "gpt-4o.json  https://api.example.…  AUTHENTIC      93.1%  -",
          "模型.json    (provider default)     NOT AUTHENTIC  61.0%  response length chang…"}},
        // The verdict and the number are kept whole; the others give.
        {60,
         {"FINGERPRINT  ENDPOINT     VERDICT        MATCH  FIRST ANOMA…",
          "gpt-4o.json  https://ap…  AUTHENTIC      93.1%  -",
          "模型.json    (provider …  NOT AUTHENTIC  61.0%  response le…"}},
    };
    for (const Case& c : cases) {
        const auto lines = tableLines(fleetLike(), c.width);
        EXPECT_EQ(lines, c.want) << (c.width ? *c.width : 0);
        for (const std::string& line : lines) {
            if (c.width) {
                EXPECT_LE(displayWidth(line), *c.width) << line;
            }
            // The last cell is not padded, and trailing empty cells leave no spaces behind.
            EXPECT_NE(line.back(), ' ') << line;
        }
    }
}

TEST(Table, ColourWrapsOneColumnAndTakesNoWidth) {
    Table t;
    t.heading = {"A", "VERDICT", "B"};
    t.rows = {{"x", "ok", ""}, {"y", "bad", "z"}};
    t.colourColumn = 1;
    // One colour per row, in row order; the heading stays plain. Padding is worked out from the
    // visible text and follows the reset: "bad" fills 3 of 7 columns, so 4 spaces and the gap of 2
    // come before "z".
    t.rowColours = {"\x1b[32m", "\x1b[31m"};
    EXPECT_EQ(tableLines(t, std::nullopt, true),
              (std::vector<std::string>{"A  VERDICT  B", "x  \x1b[32mok\x1b[0m", "y  \x1b[31mbad\x1b[0m      z"}));
    EXPECT_EQ(tableLines(t, std::nullopt, false),
              (std::vector<std::string>{"A  VERDICT  B", "x  ok", "y  bad      z"}));
}

TEST(Table, CutCountsTerminalColumns) {
    struct Case {
        std::string text;
        std::size_t width;
        std::string want;
    };
    // The ellipsis counts towards the width: two wide characters and the mark make 5. Width 0 has
    // no room even for the mark, so the result is empty.
    const Case cases[] = {
        {"abcdef", 6, "abcdef"},
        {"abcdef", 4, "abc…"},
        {"模型模型", 5, "模型…"},
        {"abc", 0, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(cutToWidth(c.text, c.width), c.want) << c.text << " " << c.width;
}

}  // namespace
}  // namespace pemtic::core
