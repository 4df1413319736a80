#include "mcp/run/findings_report.hpp"

#include "core/text/format.hpp"
#include "core/text/terminal_text.hpp"
#include "mcp/findings/finding_rules.hpp"

namespace pemtic::mcp {
namespace {

std::string tally(std::span<const Finding> findings) {
    std::string out;
    for (Severity s : {Severity::Error, Severity::Warning, Severity::Note}) {
        const std::size_t n = countSeverity(findings, s);
        if (n == 0) continue;
        if (!out.empty()) out += ", ";
        out += core::strformat("%zu %s%s", n, std::string(severityName(s)).c_str(), n == 1 ? "" : "s");
    }
    return out;
}

}  // namespace

std::string_view maxSeverityName(std::span<const Finding> findings) {
    const auto worst = maxSeverity(findings);
    return worst ? severityName(*worst) : "none";
}

void printFindings(const MCPReview& review, std::ostream& out) {
    if (review.Findings.empty()) {
        out << "\n  Findings: none\n";
    } else {
        out << "\n  Findings: " << tally(review.Findings) << "\n";
        for (const Finding& f : review.Findings) {
            const FindingRule& rule = *f.Rule;
            out << "    [" << severityName(f.severity()) << "] " << rule.ID << " " << rule.Title;
            if (!rule.Category.empty()) out << " (" << rule.Category << ")";
            out << "\n      " << core::terminalText(findingPlace(f)) << ": " << core::terminalText(f.Message) << "\n";
            if (!f.Excerpt.empty()) out << "      " << core::terminalText(f.Excerpt) << "\n";
            if (!rule.Help.empty()) out << "      Remediation: " << rule.Help << "\n";
        }
    }
    if (review.AcceptedNow)
        out << "\n  Findings accepted with -mcp.accept-findings: the server is approved\n";
    else if (review.needsRebaseline())
        out << "\n  NEEDS REVIEW: the server changed since its baseline, and -mcp.accept-findings only approves "
               "what was looked at; once the change is understood, re-baseline it with -mcp.update (with "
               "-mcpconfig) or -mcpsave over the baseline (with -mcpverify), together with -mcp.accept-findings\n";
    else if (review.needsReview())
        out << "\n  NEEDS REVIEW: the server is not approved while a finding of severity error stands; after a "
               "person has looked at the findings, run again with -mcp.accept-findings\n";
    out.flush();
}

void writeFinding(core::JsonWriter& w, const Finding& f) {
    const FindingRule& rule = *f.Rule;
    w.beginObject();
    w.member("rule_id", rule.ID).member("rule", rule.Name).member("title", rule.Title);
    w.member("severity", severityName(f.severity()));
    if (!rule.Category.empty()) w.member("category", rule.Category);
    w.member("server", f.Server);
    if (!f.Tool.empty()) w.member("tool", f.Tool);
    if (!f.Field.empty()) w.member("field", f.Field);
    if (f.Character > 0) w.member("character", static_cast<std::int64_t>(f.Character));
    w.member("message", f.Message);
    if (!f.Excerpt.empty()) w.member("excerpt", f.Excerpt);
    if (f.Location.Line > 0) {
        w.key("location").beginObject();
        w.member("file", f.Location.URI).member("line", f.Location.Line).member("column", f.Location.Column);
        w.endObject();
    }
    w.endObject();
}

void writeFindingsMembers(core::JsonWriter& w, const MCPReview& review) {
    w.key("findings").beginArray();
    for (const Finding& f : review.Findings) writeFinding(w, f);
    w.endArray();
    w.member("findings_max_severity", maxSeverityName(review.Findings));
    w.member("needs_review", review.needsReview());
}

}  // namespace pemtic::mcp
