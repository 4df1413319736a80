#include "mcp/run/mcp_summary.hpp"

#include "core/report/markdown.hpp"
#include "core/report/markdown_headline.hpp"
#include "core/text/format.hpp"
#include "mcp/findings/finding_rules.hpp"
#include "mcp/run/change_text.hpp"
#include "mcp/run/server_headline.hpp"

namespace pemtic::mcp {
namespace {

using core::concat;
using core::markdownCode;
using core::markdownText;

constexpr std::string_view kPass = "\xE2\x9C\x85";              // ✅
constexpr std::string_view kFail = "\xE2\x9D\x8C";              // ❌
constexpr std::string_view kWarn = "\xE2\x9A\xA0\xEF\xB8\x8F";  // ⚠️
// A description in the tool table; the findings quote what matters of it.
constexpr std::size_t kShownDescription = 200;

std::string pct(double fraction) { return core::strformat("%.1f%%", 100 * fraction); }

std::string aspectTable(const MCPVerificationResult& r, bool timingDecides) {
    std::vector<std::vector<std::string>> rows;
    for (std::size_t i = 0; i < kMCPAspects.size(); ++i) {
        const double score = r.Details.Scores[i], threshold = kMCPAspects[i].defaultThreshold;
        const bool informs = static_cast<MCPAspect>(i) == MCPAspect::Timing && !timingDecides;
        std::string result = score >= threshold ? std::string(kPass) : concat(informs ? kWarn : kFail, " below");
        if (informs) result += " (informs only)";
        rows.push_back({std::string(kMCPAspects[i].label), pct(score), pct(threshold), result});
    }
    return core::markdownTable({"Aspect", "Score", "Threshold", "Result"}, rows);
}

std::string toolTable(const MCPFingerprint& fp) {
    if (fp.ToolManifest.empty()) return "The server offers no tools.\n\n";
    std::vector<std::vector<std::string>> rows;
    for (const MCPToolManifest& tool : fp.ToolManifest)
        rows.push_back({markdownCode(tool.Name, true), markdownText(tool.Description, kShownDescription)});
    return concat(core::markdownTable({"Tool", "Description"}, rows), "\n");
}

// "  - was: `...`" and "  - now: `...`" below a list item.
std::string wasNow(std::string_view before, std::string_view after) {
    const ChangeText shown = changeText(before, after);
    return concat("  - was: ", markdownCode(shown.was, false, 0), "\n  - now: ", markdownCode(shown.now, false, 0),
                  "\n");
}

std::string differences(const MCPVerificationResult& r) {
    std::string out;
    if (!r.Anomalies.empty()) {
        out += "Differences from the baseline:\n\n";
        // The failing ones first, as the text report lists them.
        for (const bool failing : {true, false}) {
            for (const MCPAnomaly& a : r.Anomalies) {
                if (a.fails() != failing) continue;
                out += concat("- ", failing ? kFail : kWarn, " ", markdownText(a.Message), "\n");
                for (const std::string& line : a.Changes) out += concat("  - ", markdownText(line), "\n");
                if (a.Rule != kRuleToolDescriptionChanged && !(a.Was.empty() && a.Now.empty()))
                    out += wasNow(a.Was, a.Now);
            }
        }
        out += '\n';
    }
    if (!r.DescriptionChanges.empty()) {
        out += "Changed descriptions:\n\n";
        for (const MCPDescriptionChange& c : r.DescriptionChanges)
            out += concat("- ", markdownCode(c.Tool, false), "\n", wasNow(c.Before, c.After));
        out += '\n';
    }
    if (!r.ToolsNotCompared.empty()) {
        out += "Not compared (may change state, not called):";
        for (const std::string& tool : r.ToolsNotCompared) out += concat(" ", markdownCode(tool, false));
        out += "\n\n";
    }
    return out;
}

std::string findings(const MCPReview& review) {
    if (review.Findings.empty()) return {};
    std::string out = concat("Findings (", std::to_string(review.Findings.size()), "):\n\n");
    for (const Finding& f : review.Findings) {
        const FindingRule& rule = *f.Rule;
        out += concat("- **", severityName(f.severity()), "** ", rule.ID, " ", markdownText(rule.Title));
        if (!rule.Category.empty()) out += concat(" (", markdownText(rule.Category), ")");
        if (f.Accepted) out += ", accepted";
        out += concat(": ", markdownText(findingPlace(f)), ": ", markdownText(f.Message), "\n");
        if (!f.Excerpt.empty()) out += concat("  - Excerpt: ", markdownCode(f.Excerpt, false), "\n");
        if (!rule.Help.empty()) out += concat("  - Remediation: ", markdownText(rule.Help, 0), "\n");
    }
    out += '\n';
    if (review.needsRebaseline())
        out +=
            "The server changed since its baseline: once the change is understood, re-baseline it with "
            "`-mcp.update` (with `-mcpconfig`) or `-mcpsave` over the baseline, together with "
            "`-mcp.accept-findings`.\n\n";
    else if (review.needsReview())
        out +=
            "After a person has looked at the findings, run again with `-mcp.accept-findings` to approve the "
            "server.\n\n";
    return out;
}

std::string statusCell(ServerCheckStatus status) {
    return concat(core::verdictMark(serverVerdict(status)), " ", statusLabel(status));
}

}  // namespace

std::string serverSummary(const ServerCheck& check, bool timingDecides) {
    std::string out = core::markdownHead("MCP server check", serverHeadline(check));
    if (check.verification) {
        out += aspectTable(*check.verification, timingDecides);
        out += '\n';
        out += differences(*check.verification);
    } else if (check.current) {
        out += toolTable(*check.current);
    }
    out += findings(check.review);
    return out;
}

std::string configSummary(const std::vector<ServerRow>& rows, const core::Headline& headline, bool timingDecides) {
    std::string out = core::markdownHead("MCP configuration check", headline);
    std::vector<std::vector<std::string>> cells;
    for (const ServerRow& r : rows)
        cells.push_back({markdownText(r.name), r.transport.empty() ? "-" : markdownText(r.transport),
                         r.tools ? std::to_string(*r.tools) : "-", statusCell(r.status),
                         r.matchPercentage ? core::strformat("%.1f%%", *r.matchPercentage) : "-",
                         markdownText(serverRowHeadline(r).reason)});
    out += core::markdownTable({"Server", "Transport", "Tools", "Status", "Match", "Why"}, cells);
    out += '\n';
    for (const ServerRow& r : rows) {
        const bool changed = r.verification && r.status == ServerCheckStatus::Changed;
        const bool hasFindings = r.review && !r.review->Findings.empty();
        if (!changed && !hasFindings) continue;
        out += concat("#### ", markdownText(r.name), "\n\n");
        if (changed) {
            out += aspectTable(*r.verification, timingDecides);
            out += '\n';
            out += differences(*r.verification);
        }
        if (hasFindings) out += findings(*r.review);
    }
    return out;
}

}  // namespace pemtic::mcp
