// The HTML page of a configuration run.

#include "core/base/time.hpp"
#include "core/base/version.hpp"
#include "core/report/html_escape.hpp"
#include "core/report/html_page.hpp"
#include "core/report/svg_parts.hpp"
#include "core/text/format.hpp"
#include "mcp/run/html_pages.hpp"

namespace pemtic::mcp {
namespace {

// New shares the pass colour with Authentic. Unreachable, Skipped and Failed reach the default and
// take the unknown colour, so a server that was not fully checked does not look like one that
// passed or changed.
std::string_view statusColour(ServerCheckStatus status) {
    switch (status) {
        case ServerCheckStatus::New:
        case ServerCheckStatus::Authentic: return core::kColourPass;
        case ServerCheckStatus::Changed: return core::kColourFail;
        case ServerCheckStatus::NeedsReview: return core::kColourReview;
        default: break;
    }
    return core::kColourUnknown;
}

// The dot's colour is set inline because it differs from cell to cell; the label beside it gives
// the status in words, so the cell can be read without the colour.
std::string statusCell(ServerCheckStatus status) {
    return core::concat("<td><span style=\"display:inline-block;width:12px;height:12px;border-radius:6px;background:",
                        statusColour(status), ";margin-right:6px;vertical-align:-1px\"></span>", statusLabel(status),
                        "</td>");
}

// Having a verification or a review is not enough, since both can be present with empty lists. A
// row with no anomalies and no description changes but one finding still returns true.
bool hasDetails(const ServerRow& r) {
    return (r.verification && (!r.verification->Anomalies.empty() || !r.verification->DescriptionChanges.empty())) ||
           (r.review && !r.review->Findings.empty());
}

}  // namespace

std::string configPage(const std::vector<ServerRow>& rows, const core::Headline& headline,
                       const std::string& configPath) {
    std::string table =
        "<table "
        "class=\"wide\">\n<tr><th>server</th><th>status</th><th>transport</th><th>tools</th><th>match</th><th>first "
        "anomaly, or why not checked</th></tr>\n";
    // A dash stands for a missing value, not for zero: the optionals are tested for presence, so a
    // server with 0 tools shows "0". A match of 97.26 is shown as "97.3 %".
    for (const ServerRow& r : rows)
        table += core::concat(
            "<tr><td class=\"t\">", core::htmlText(r.name, 120), "</td>", statusCell(r.status), "<td>",
            r.transport.empty() ? "-" : core::htmlText(r.transport), "</td><td class=\"num\">",
            r.tools ? std::to_string(*r.tools) : "-", "</td><td class=\"num\">",
            r.matchPercentage ? core::strformat("%.1f %%", *r.matchPercentage) : "-", "</td><td class=\"t\">",
            r.firstAnomaly.empty() ? "-" : core::htmlText(r.firstAnomaly, 300), "</td></tr>\n");
    table += "</table>\n";
    std::string body = core::concat("<p>Configuration: <code>", core::htmlText(configPath, 300), "</code></p>\n",
                                    core::htmlSection("Servers", table));
    for (const ServerRow& r : rows) {
        if (!hasDetails(r)) continue;
        // A row can get here through its verification alone, so the review goes in as a pointer
        // that is null when there is none.
        body += core::htmlSection(core::concat(r.name, ": ", statusLabel(r.status)),
                                  serverDetailsHtml(r.verification, r.review ? &*r.review : nullptr));
    }
    core::HtmlPage page;
    page.title = "Pemtic MCP configuration check";
    page.headline = headline;
    page.body = std::move(body);
    // The time is read while the page is built, so two pages made from the same rows can differ
    // here.
    page.footer = core::concat("Pemtic ", core::kVersion, ", ", core::formatRFC3339(core::Time::now()));
    return core::renderHtmlPage(page);
}

}  // namespace pemtic::mcp
