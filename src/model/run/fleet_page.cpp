// The HTML page of a fleet run: one row per fingerprint with a traffic light.

#include "core/base/time.hpp"
#include "core/base/version.hpp"
#include "core/report/html_escape.hpp"
#include "core/report/html_page.hpp"
#include "core/report/svg_parts.hpp"
#include "core/text/format.hpp"
#include "model/run/html_pages.hpp"

namespace pemtic::model {
namespace {

struct Light {
    std::string_view colour;
    std::string_view word;
};

Light lightOf(const FleetRow& r) {
    switch (r.verdict) {
        case FleetVerdict::Authentic:
            if (r.staleDays) return {core::kColourReview, "authentic, stale"};
            return {core::kColourPass, "authentic"};
        case FleetVerdict::NotAuthentic: return {core::kColourFail, "not authentic"};
        case FleetVerdict::Unchecked: break;
    }
    return {core::kColourUnknown, "not checked"};
}

std::string lightSvg(const Light& light) {
    return core::concat(core::svgOpen(20, 20, light.word), "<circle cx=\"10\" cy=\"10\" r=\"8\" fill=\"", light.colour,
                        "\" stroke=\"#1b1f23\" stroke-width=\"0.8\"/>\n</svg>\n");
}

std::string rowHtml(const FleetRow& r) {
    const Light light = lightOf(r);
    const bool checked = r.verdict != FleetVerdict::Unchecked;
    std::string what = checked ? r.reason : "error: " + r.error;
    if (checked && !r.firstAnomaly.empty()) what += core::concat("; ", r.firstAnomaly);
    if (r.staleDays) what += core::concat("; fingerprint ", std::to_string(*r.staleDays), " days old, retrain it");
    return core::concat(
        "<tr><td>", lightSvg(light), "</td><td>", core::htmlText(light.word), "</td><td class=\"t\">",
        core::htmlText(r.file, 80), "</td><td class=\"t\">", r.model.empty() ? "-" : core::htmlText(r.model, 80),
        "</td><td class=\"t\">", r.endpoint.empty() ? "(provider default)" : core::htmlText(r.endpoint, 80),
        "</td><td class=\"num\">", r.identityP ? core::strformat("%.4g", *r.identityP) : "-", "</td><td class=\"num\">",
        checked ? core::strformat("%.1f %%", r.matchPct) : "-", "</td><td class=\"t\">", core::htmlText(what, 300),
        r.identification.empty()
            ? ""
            : core::concat("<br><span class=\"note\">", core::htmlText(r.identification, 300), "</span>"),
        "</td></tr>\n");
}

}  // namespace

std::string fleetPage(const std::vector<FleetRow>& rows, const core::Headline& headline) {
    std::string table =
        "<table "
        "class=\"wide\">\n<tr><th></th><th>verdict</th><th>fingerprint</th><th>model</th><th>endpoint</th><th>p-value</"
        "th>"
        "<th>match</th><th>what decided</th></tr>\n";
    for (const auto& r : rows) table += rowHtml(r);
    table +=
        "</table>\n<p class=\"note\">Green: authentic. Red: not authentic. Yellow: authentic, but the "
        "fingerprint is older than 90 days. Grey: could not be checked. The p-value is the identity test's; "
        "below \xCE\xB1 the answers did not come from the fingerprint's model.</p>\n";
    core::HtmlPage page;
    page.title = "Pemtic fleet verification";
    page.headline = headline;
    page.body = core::htmlSection("Endpoints", table);
    page.footer = core::concat("Pemtic ", core::kVersion, ", ", core::formatRFC3339(core::Time::now()));
    return core::renderHtmlPage(page);
}

}  // namespace pemtic::model
