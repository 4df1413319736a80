/*
 * Assembles an HTML report by joining strings around one built-in style sheet. renderHtmlPage
 * writes the head, the title, the headline from htmlHeadline, the caller's body and the footer, in
 * that order. Plain-text fields pass through htmlText here, while bodies are inserted as they
 * stand, so their outside text must be escaped before it arrives.
 */
#include "core/report/html_page.hpp"

#include "core/report/html_escape.hpp"
#include "core/text/format.hpp"

namespace pemtic::core {
namespace {

// The page's one style sheet. The verdict colours are those of the terminal
// headline: green passes, red fails, yellow asks a person, grey is unknown.
constexpr std::string_view kStyle = R"css(
body{font-family:"DejaVu Sans",Arial,Helvetica,sans-serif;color:#1b1f23;background:#fff;margin:24px 32px;max-width:960px}
h1{font-size:20px;margin:0 0 12px}
h2{font-size:17px;margin:28px 0 8px;border-bottom:1px solid #d0d7de;padding-bottom:4px}
h3{font-size:14px;margin:18px 0 6px}
p{margin:6px 0}
.headline{display:flex;flex-wrap:wrap;align-items:baseline;gap:10px;padding:12px 16px;border-radius:6px;background:#f6f8fa;border:1px solid #d0d7de;font-size:16px}
.verdict{font-weight:bold;padding:3px 10px;border-radius:4px;color:#fff;letter-spacing:.5px}
.v-authentic,.v-new{background:#2e7d32}
.v-not_authentic{background:#c62828}
.v-needs_review{background:#f9a825;color:#1b1f23}
.v-could_not_check{background:#757575}
.subject{color:#57606a}
table{border-collapse:collapse;margin:8px 0;font-size:13px}
table.wide{width:100%}
th,td{border:1px solid #d0d7de;padding:4px 8px;text-align:left;vertical-align:top}
td.t{overflow-wrap:anywhere}
th{background:#f6f8fa}
td.num{text-align:right;font-variant-numeric:tabular-nums;white-space:nowrap}
pre{background:#f6f8fa;border:1px solid #d0d7de;padding:8px;font-size:12px;white-space:pre-wrap;word-break:break-all;margin:4px 0}
.note{color:#57606a;font-size:13px}
.finding{margin:6px 0;padding:6px 10px;border-left:4px solid #9e9e9e;background:#fafbfc;font-size:13px}
.sev-error{border-left-color:#c62828}
.sev-warning{border-left-color:#f9a825}
.sev-note{border-left-color:#1565c0}
.fix{color:#1b5e20}
svg{display:block;margin:6px 0}
footer{margin-top:32px;color:#57606a;font-size:12px}
)css";

}  // namespace

// The class is "v-" plus verdictKey, for example v-not_authentic, and must match a rule in kStyle;
// a verdict without one would show white text with no background colour.
std::string htmlHeadline(const Headline& headline) {
    std::string out = concat("<header class=\"headline\"><span class=\"verdict v-", verdictKey(headline.verdict), "\">",
                             verdictWord(headline.verdict), "</span>");
    // htmlText is called without a limit, so a long reason is shown whole, and a line feed in it
    // appears as \n. An empty reason or subject leaves out its span.
    if (!headline.reason.empty()) out += concat("<span class=\"reason\">", htmlText(headline.reason), "</span>");
    if (!headline.subject.empty()) out += concat("<span class=\"subject\">", htmlText(headline.subject), "</span>");
    out += "</header>\n";
    return out;
}

// Only the heading is escaped. Escaping body as well would show its tags as text.
std::string htmlSection(std::string_view heading, std::string_view body) {
    return concat("<section>\n<h2>", htmlText(heading), "</h2>\n", body, "</section>\n");
}

std::string renderHtmlPage(const HtmlPage& page) {
    // The charset comes first so the browser decodes the title as UTF-8, and the policy stands
    // ahead of the style block and the body because a policy in a meta element does not cover what
    // precedes it. kStyle goes in unescaped, since character references are not decoded inside a
    // style element; it must therefore never contain a closing style tag.
    std::string out = concat("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n",
                             "<meta http-equiv=\"Content-Security-Policy\" content=\"", kHtmlReportPolicy, "\">\n",
                             "<meta name=\"referrer\" content=\"no-referrer\">\n",
                             "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n", "<title>",
                             htmlText(page.title), "</title>\n<style>", kStyle, "</style>\n</head>\n<body>\n<h1>",
                             htmlText(page.title), "</h1>\n", htmlHeadline(page.headline), page.body);
    if (!page.footer.empty()) out += concat("<footer>", htmlText(page.footer), "</footer>\n");
    out += "</body>\n</html>\n";
    return out;
}

}  // namespace pemtic::core
