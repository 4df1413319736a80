/*
 * Checks how outside text is made fit for HTML. htmlText yields one line, with markup characters
 * as entities and controls or broken bytes as visible escapes, and can cut at a limit; htmlBlock
 * does the same for text of several lines but keeps its line feeds.
 */
#include "core/report/html_escape.hpp"

#include <gtest/gtest.h>

namespace pemtic::core {
namespace {

TEST(HtmlEscape, HostileTextCannotLeaveItsElementOrAttribute) {
    struct Case {
        std::string_view input;
        std::string_view want;
    };
    // Input counts as raw text, so an existing &amp; is escaped again and a second pass would
    // show. The case with a NUL passes its length, as a plain literal would end at that byte.
    const Case cases[] = {
        {"plain gpt-4o", "plain gpt-4o"},
        {"</style><script>alert(1)</script>", "&lt;/style&gt;&lt;script&gt;alert(1)&lt;/script&gt;"},
        {"\" onmouseover=\"x", "&quot; onmouseover=&quot;x"},
        {"it's", "it&#39;s"},
        {"a & b &amp;", "a &amp; b &amp;amp;"},
        {"<!-- -->", "&lt;!-- --&gt;"},
        {"]]><svg onload=x>", "]]&gt;&lt;svg onload=x&gt;"},
        // Control characters, a line feed and a bidirectional override are shown, not obeyed.
        {"bell\a esc\x1b[31m nul", "bell\\x07 esc\\x1b[31m nul"},
        {std::string_view("a\0b", 3), "a\\x00b"},
        {"line\nnext\r", "line\\nnext\\r"},
        {"user\xE2\x80\xAEtxt.exe", "user\\u202etxt.exe"},
        // Invalid UTF-8: each bad byte visible, the rest kept.
        {"bad \xff\xfe end", "bad \\xff\\xfe end"},
        {"cut \xE2\x82", "cut \\xe2\\x82"},
        {"caf\xC3\xA9 \xE2\x9C\x93", "caf\xC3\xA9 \xE2\x9C\x93"},
    };
    for (const Case& c : cases) EXPECT_EQ(htmlText(c.input), c.want) << c.input;
}

TEST(HtmlEscape, CutsLongTextAtCharacters) {
    EXPECT_EQ(htmlText("abcdefgh", 4), "abc\xE2\x80\xA6");
    // The limit counts characters before escaping and includes the ellipsis: 3 leaves two "<" and
    // the mark, and no entity is split.
    EXPECT_EQ(htmlText("<<<<<<", 3), "&lt;&lt;\xE2\x80\xA6");
}

TEST(HtmlEscape, BlockKeepsLineFeedsAndEscapesEachLine) {
    // A carriage return before a line feed is dropped here, while htmlText shows a lone one as \r.
    EXPECT_EQ(htmlBlock("was: <b>\r\nnow: \"x\"\x1b\n"), "was: &lt;b&gt;\nnow: &quot;x&quot;\\x1b\n");
    EXPECT_EQ(htmlBlock(""), "");
}

}  // namespace
}  // namespace pemtic::core
