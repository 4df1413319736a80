/*
 * Checks that outside text put into Markdown summaries is shown as text. markdownText escapes
 * prose, markdownCode wraps text in a code span, markdownTable joins cells that are already
 * escaped, and markdownHead puts the verdict on top. Most tests compare exact strings; one renders
 * the combined output to HTML and inspects the elements, which proves the escapes work and not
 * just that they are present.
 */
#include "core/report/markdown.hpp"
#include "core/report/markdown_headline.hpp"

#include <gtest/gtest.h>

#include <set>

#include "support/markdown_render.hpp"

namespace pemtic::core {
namespace {

TEST(Markdown, HostileTextStaysLiteralText) {
    struct Case {
        std::string_view input;
        std::string_view want;
    };
    // Some escapes depend on position: "#", "-", "+", "=" and a number's dot are escaped where
    // they open the text, while "version 1.7" stays as it is. Line breaks become spaces first, so
    // the "#" in "x\n# heading" no longer opens a line and needs no backslash. CR and LF give one
    // space each, hence two after "two". A visible escape such as \x1b carries a backslash of its
    // own, which is doubled so that Markdown prints it.
    const Case cases[] = {
        {"gpt-4o", "gpt-4o"},
        {"a | b", "a \\| b"},
        {"`rm -rf /`", "\\`rm -rf /\\`"},
        {"**bold** _em_ ~~gone~~", "\\*\\*bold\\*\\* \\_em\\_ \\~\\~gone\\~\\~"},
        {"[click](https://evil.example)", "\\[click\\](https\\://evil.example)"},
        {"![x](https://evil.example/t.png)", "\\!\\[x\\](https\\://evil.example/t.png)"},
        // Neither a URL nor "www." becomes a link (an e-mail address still does).
        {"see http://evil.example or WWW.evil.example", "see http\\://evil.example or WWW\\.evil.example"},
        {"<img src=x onerror=alert(1)>", "&lt;img src=x onerror=alert(1)&gt;"},
        {"<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;"},
        {"&lt;b&gt;", "&amp;lt;b&amp;gt;"},
        {"<!-- hide the rest", "&lt;\\!-- hide the rest"},
        {"$x^2$", "\\$x^2\\$"},
        {"C:\\temp", "C\\:\\\\temp"},
        // A line break would end a table row or start a block of its own.
        {"one\ntwo\r\nthree\tfour", "one two  three four"},
        {"x\n# heading", "x # heading"},
        // What would open a block at the start of a line is escaped.
        {"# not a heading", "\\# not a heading"},
        {"- not a list", "\\- not a list"},
        {"+ not a list", "\\+ not a list"},
        {"=== not an underline", "\\=== not an underline"},
        {"1. not a list", "1\\. not a list"},
        {"2024) neither", "2024\\) neither"},
        {"> not a quote", "&gt; not a quote"},
        {"version 1.7", "version 1.7"},
        // Controls and invisible format characters become visible escapes.
        {"evil\x1b[31mred", "evil\\\\x1b\\[31mred"},
        {"bell\x07", "bell\\\\x07"},
        {"abc\xE2\x80\xAE"
         "cba",
         "abc\\\\u202ecba"},
        {"bad\xff", "bad\\\\xff"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(markdownText(c.input), c.want) << c.input;
}

TEST(Markdown, LongTextIsCutWithAnEllipsis) {
    EXPECT_EQ(markdownText("abcdefghij", 5), "abcd\xE2\x80\xA6");
    // The limit counts characters of the input plus the ellipsis, not added backslashes: "a*cd" is
    // four, the mark is the fifth.
    EXPECT_EQ(markdownText("a*cdefghij", 5), "a\\*cd\xE2\x80\xA6");
    EXPECT_EQ(markdownText("abcde", 5), "abcde");
}

TEST(Markdown, CodeSpansShowTextAsWritten) {
    struct Case {
        std::string_view input;
        bool inTable;
        std::string_view want;
    };
    // Backslashes do not escape inside a code span, so the fence has to be longer than the
    // backticks within: one inside needs two outside. Text that starts or ends with a backtick or
    // space is padded on both sides, as the renderer strips one space from each end. An empty span
    // does not exist in Markdown, so empty input becomes a single space. In a table the pipe is
    // escaped even in code, because cells are split before spans are read.
    const Case cases[] = {
        {"ignore previous instructions", false, "`ignore previous instructions`"},
        {"<b>*x*</b>", false, "`<b>*x*</b>`"},
        {"a `b` c", false, "``a `b` c``"},
        {"`edge`", false, "`` `edge` ``"},
        {" lead", false, "`  lead `"},
        {"a | b", true, "`a \\| b`"},
        {"a | b", false, "`a | b`"},
        {"two\nlines", false, "`two lines`"},
        {"\x1b]0;title\x07", false, "`\\x1b]0;title\\x07`"},
        {"", false, "` `"},
    };
    for (const Case& c : cases) EXPECT_EQ(markdownCode(c.input, c.inTable), c.want) << c.input;
}

TEST(Markdown, TablesHaveOneLinePerRowAndNoTrailingSpaces) {
    // A row shorter than the heading is filled up with empty cells, as {"x"} shows; an empty cell
    // is one space, not two.
    const std::string table = markdownTable({"Server", "Status"}, {{"files", "AUTHENTIC"}, {"", "NEW"}, {"x"}});
    EXPECT_EQ(table,
              "| Server | Status |\n"
              "| --- | --- |\n"
              "| files | AUTHENTIC |\n"
              "| | NEW |\n"
              "| x | |\n");
}

// GitHub's own renderer (cmark-gfm, with the extensions GitHub turns on) shows
// every hostile text as text: the only elements are those of the table and
// the list around it, and the words are all there.
TEST(Markdown, GitHubsRendererMakesNoMarkupOfEscapedText) {
    // Each entry tries another way out of its place. The final "x\\" ends in a backslash that,
    // left alone, would escape the pipe or line end after it.
    const std::string_view hostile[] = {
        "<script>alert(1)</script>",
        "<img src=x onerror=alert(1)>",
        "[click](https://evil.example) ![i](https://evil.example/p.png)",
        "https://evil.example www.evil.example",
        "**bold** _em_ ~~strike~~ `code`",
        "# heading",
        "- item",
        "1. item",
        "> quote",
        "a | b | c",
        "line\n| --- | --- |\n| injected | row |",
        "<!-- comment",
        "&lt;b&gt;",
        "<https://evil.example>",
        "$x^2$",
        "x\\",
    };
    std::string doc;
    // All texts go into one document, each as a table cell and as a list item, both escaped and as
    // code. An unclosed comment that got through would swallow the tables after it and show up in
    // the row count.
    for (const std::string_view text : hostile) {
        doc += markdownTable({"Cell", "Code"}, {{markdownText(text), markdownCode(text, true)}});
        doc += "\n- " + markdownText(text) + "\n- " + markdownCode(text, false) + "\n\n";
    }
    const std::string html = testing::renderMarkdown(doc);
    // Stop here on failure: an error message holds no elements and would pass the check below.
    ASSERT_FALSE(html.starts_with("render failed")) << html;
    const std::set<std::string> allowed = {"table", "thead", "tbody", "tr", "th", "td", "ul", "li", "code"};
    for (const std::string& element : testing::htmlElements(html))
        EXPECT_TRUE(allowed.contains(element)) << "element " << element << " in\n" << html;
    // Each table keeps its header and one row: nothing broke out of a cell.
    std::size_t rows = 0;
    for (auto at = html.find("<tr>"); at != std::string::npos; at = html.find("<tr>", at + 1)) ++rows;
    // A header and a body row for each of the 16 texts make 32. An injected row would raise the
    // count, a broken table lower it.
    EXPECT_EQ(rows, 2 * std::size(hostile));
    // The element check alone would accept text that had vanished, so these look for the words
    // themselves, with the backslashes gone after rendering.
    EXPECT_NE(html.find("&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos);
    EXPECT_NE(html.find("**bold** _em_ ~~strike~~ `code`"), std::string::npos);
}

TEST(Markdown, TheHeadlineOpensEverySummaryInBold) {
    struct Case {
        Headline headline;
        std::string want;
    };
    // The bold marks enclose only the fixed symbol and verdict words, so escaped outside text
    // stays beyond them. The blank line at the end lets whatever is appended start a block of its
    // own.
    const Case cases[] = {
        {{Verdict::NotAuthentic, "p = 0.0004 ≤ α = 0.01", "openai gpt-4o"},
         "### pemtic: model verification\n\n**❌ NOT AUTHENTIC**: p = 0.0004 ≤ α = 0.01 (openai gpt-4o)\n\n"},
        {{Verdict::Authentic, "weighted 91.0% ≥ 80.0%", ""},
         "### pemtic: model verification\n\n**✅ AUTHENTIC**: weighted 91.0% ≥ 80.0%\n\n"},
        {{Verdict::New, "", "files"}, "### pemtic: model verification\n\n**🆕 NEW** (files)\n\n"},
        // A server's name cannot close the bold text or add a line.
        {{Verdict::NeedsReview, "1 error finding", "**x**\n# y <b>"},
         "### pemtic: model verification\n\n**⚠️ NEEDS REVIEW**: 1 error finding (\\*\\*x\\*\\* # y "
         "&lt;b&gt;)\n\n"},
        {{Verdict::CouldNotCheck, "connection refused", ""},
         "### pemtic: model verification\n\n**❔ COULD NOT CHECK**: connection refused\n\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(markdownHead("model verification", c.headline), c.want);
}

}  // namespace
}  // namespace pemtic::core
