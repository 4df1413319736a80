/*
 * Fixes the two texts made from a verdict: the single line for people, built by headlineLine from
 * a whole Headline, and the key for JSON, built by verdictKey from the verdict alone. Both are
 * compared as exact strings, so a change of wording, spacing or colour code fails here.
 */
#include "core/report/headline.hpp"

#include <gtest/gtest.h>

namespace pemtic::core {
namespace {

TEST(Headline, EachVerdictReadsAsOneLineWithAndWithoutColour) {
    struct Case {
        Headline headline;
        bool colour;
        std::string want;
    };
    // Empty parts take their punctuation with them: no reason means no colon, no subject means no
    // parentheses. Colour wraps the verdict words only and is reset before the colon, so the rest
    // of the line keeps the terminal's own colour.
    const Case cases[] = {
        {{Verdict::Authentic, "p = 0.41 ≥ α = 0.01", "openai gpt-4o"},
         false,
         "AUTHENTIC: p = 0.41 ≥ α = 0.01 (openai gpt-4o)"},
        {{Verdict::NotAuthentic, "behavioural 83.4% < 85.0%", "m"},
         true,
         "\x1b[1;31mNOT AUTHENTIC\x1b[0m: behavioural 83.4% < 85.0% (m)"},
        {{Verdict::NeedsReview, "1 error finding", "files"},
         true,
         "\x1b[1;33mNEEDS REVIEW\x1b[0m: 1 error finding (files)"},
        {{Verdict::New, "", "files"}, true, "\x1b[1;32mNEW\x1b[0m (files)"},
        {{Verdict::CouldNotCheck, "connection refused", ""}, false, "COULD NOT CHECK: connection refused"},
        // A server's name cannot start a line of its own or colour the rest.
        {{Verdict::Authentic, "", "evil\n\x1b[31mNOT"}, false, "AUTHENTIC (evil\\n\\x1b[31mNOT)"},
    };
    for (const Case& c : cases) EXPECT_EQ(headlineLine(c.headline, c.colour), c.want);
}

TEST(Headline, JsonStatusKeysAreLowerCaseWithUnderscores) {
    EXPECT_EQ(verdictKey(Verdict::Authentic), "authentic");
    EXPECT_EQ(verdictKey(Verdict::NotAuthentic), "not_authentic");
    EXPECT_EQ(verdictKey(Verdict::NeedsReview), "needs_review");
    EXPECT_EQ(verdictKey(Verdict::New), "new");
    EXPECT_EQ(verdictKey(Verdict::CouldNotCheck), "could_not_check");
}

}  // namespace
}  // namespace pemtic::core
