// The HTML page of one MCP server check, and the details the configuration
// page shows for each server too.

#include "core/base/time.hpp"
#include "core/base/version.hpp"
#include "core/report/html_escape.hpp"
#include "core/report/html_page.hpp"
#include "core/report/svg_bar_chart.hpp"
#include "core/text/format.hpp"
#include "mcp/findings/finding_rules.hpp"
#include "mcp/run/change_text.hpp"
#include "mcp/run/html_pages.hpp"

namespace pemtic::mcp {
namespace {

std::string wasNow(std::string_view before, std::string_view after) {
    const ChangeText shown = changeText(before, after);
    return core::concat("<pre>was: ", core::htmlBlock(shown.was), "\nnow: ", core::htmlBlock(shown.now), "</pre>\n");
}

std::string aspectsChart(const MCPVerificationResult& v) {
    core::ThresholdBarChart chart;
    chart.title = "Aspect scores against their thresholds";
    const MCPVerifierSettings defaults;
    for (std::size_t i = 0; i < kMCPAspects.size(); ++i)
        chart.bars.push_back({std::string(kMCPAspects[i].label), v.Details.Scores[i], defaults.Thresholds[i]});
    return core::svgThresholdBars(chart);
}

std::string anomaliesHtml(const MCPVerificationResult& v) {
    std::string out;
    for (const MCPAnomaly& a : v.Anomalies) {
        out += core::concat("<div class=\"finding ", a.fails() ? "sev-error" : "sev-warning", "\"><b>",
                            a.fails() ? "fails" : "informs", "</b> ", core::htmlText(a.Rule), ": ",
                            core::htmlText(a.Message, 600), "\n");
        for (const std::string& line : a.Changes) out += core::concat("<br>", core::htmlText(line, 600), "\n");
        if (a.Rule != kRuleToolDescriptionChanged && !(a.Was.empty() && a.Now.empty())) out += wasNow(a.Was, a.Now);
        out += "</div>\n";
    }
    for (const MCPDescriptionChange& c : v.DescriptionChanges)
        out += core::concat("<div class=\"finding sev-error\"><b>description of ", core::htmlText(c.Tool, 200),
                            " changed</b>\n", wasNow(c.Before, c.After), "</div>\n");
    return out;
}

std::string findingsHtml(const MCPReview& review) {
    if (review.Findings.empty()) return "<p>Findings: none.</p>\n";
    std::string out;
    for (const Finding& f : review.Findings) {
        const FindingRule& rule = *f.Rule;
        const std::string_view severity = severityName(f.severity());
        out += core::concat("<div class=\"finding sev-", severity, "\"><b>", severity, "</b> ", core::htmlText(rule.ID),
                            " ", core::htmlText(rule.Title), f.Accepted ? " (accepted)" : "", "<br>",
                            core::htmlText(findingPlace(f), 300), ": ", core::htmlText(f.Message, 600), "\n");
        if (!f.Excerpt.empty()) out += core::concat("<pre>", core::htmlBlock(f.Excerpt), "</pre>\n");
        if (!f.Detail.empty()) out += core::concat("<pre>", core::htmlBlock(f.Detail), "</pre>\n");
        if (!rule.Help.empty())
            out += core::concat("<span class=\"fix\">Remediation: ", core::htmlText(rule.Help, 0), "</span>\n");
        out += "</div>\n";
    }
    if (review.needsRebaseline())
        out +=
            "<p><b>Needs review</b>: the server changed since its baseline, and -mcp.accept-findings only "
            "approves what was looked at. Once the change is understood, re-baseline it with -mcp.update (with "
            "-mcpconfig) or -mcpsave over the baseline (with -mcpverify), together with -mcp.accept-findings.</p>\n";
    else if (review.needsReview())
        out +=
            "<p><b>Needs review</b>: a finding of severity error stands. After a person has looked at the "
            "findings, run again with -mcp.accept-findings.</p>\n";
    return out;
}

}  // namespace

std::string serverDetailsHtml(const std::optional<MCPVerificationResult>& verification, const MCPReview* review) {
    std::string out;
    if (verification) {
        out += aspectsChart(*verification);
        out += core::concat("<p>Weighted match ", core::strformat("%.1f %%", verification->MatchPercentage), ".</p>\n");
        out += anomaliesHtml(*verification);
        if (!verification->ToolsNotCompared.empty()) {
            std::string names;
            for (const auto& n : verification->ToolsNotCompared)
                names += core::concat(names.empty() ? "" : ", ", core::htmlText(n, 100));
            out += core::concat("<p class=\"note\">Not compared (may change state, not called): ", names, "</p>\n");
        }
    }
    if (review) out += findingsHtml(*review);
    return out;
}

std::string serverPage(const ServerCheck& check, const core::Headline& headline) {
    core::HtmlPage page;
    page.title = "Pemtic MCP server check";
    page.headline = headline;
    std::string body;
    if (check.error) body += core::concat("<p>Not checked: ", core::htmlText(check.error->message(), 600), "</p>\n");
    body += serverDetailsHtml(check.verification, &check.review);
    page.body = core::htmlSection(core::concat("Server ", check.server), body);
    page.footer = core::concat("Pemtic ", core::kVersion, ", ", core::formatRFC3339(core::Time::now()));
    return core::renderHtmlPage(page);
}

}  // namespace pemtic::mcp
