#include "mcp/run/report.hpp"

#include <algorithm>

#include "core/base/log.hpp"
#include "core/json/json_writer.hpp"
#include "core/text/format.hpp"
#include "core/text/terminal_text.hpp"
#include "core/text/text.hpp"
#include "mcp/findings/finding_rules.hpp"
#include "mcp/fingerprint/fingerprint_file.hpp"
#include "mcp/run/change_text.hpp"
#include "mcp/run/findings_report.hpp"
#include "mcp/run/server_headline.hpp"

namespace pemtic::mcp {
namespace {

constexpr std::size_t kShownHashChars = 32;
constexpr std::size_t kShownDescription = 60;

std::string shortHash(const std::string& hash) {
    return hash.size() > kShownHashChars ? hash.substr(0, kShownHashChars) + "..." : core::terminalText(hash);
}

void printDescriptionChange(const MCPDescriptionChange& c, std::ostream& out) {
    const ChangeText shown = changeText(c.Before, c.After);
    out << "    " << core::quote(c.Tool) << "\n"
        << "      was: " << shown.was << "\n"
        << "      now: " << shown.now << "\n";
}

// The anomalies that fail the verdict, or those that inform, under their
// heading; was and now below each that carries them (descriptions have a
// section of their own).
void printAnomalies(const std::vector<MCPAnomaly>& anomalies, bool failing, std::string_view heading,
                    std::ostream& out) {
    bool first = true;
    for (const MCPAnomaly& a : anomalies) {
        if (a.fails() != failing) continue;
        if (first) out << heading;
        first = false;
        out << (failing ? "    ! " : "    ~ ") << core::terminalText(a.Message) << "\n";
        for (const std::string& line : a.Changes) out << "      " << core::terminalText(line) << "\n";
        if (a.Rule == kRuleToolDescriptionChanged || (a.Was.empty() && a.Now.empty())) continue;
        const ChangeText shown = changeText(a.Was, a.Now);
        out << "      was: " << shown.was << "\n"
            << "      now: " << shown.now << "\n";
    }
}

std::string joined(const std::vector<std::string>& names) {
    std::string out;
    for (const auto& n : names) out += (out.empty() ? "" : ", ") + core::terminalText(n);
    return out;
}

void printNotCompared(const MCPVerificationResult& r, std::ostream& out) {
    if (!r.ToolsNotCompared.empty())
        out << "\n  Not compared (may change state, not called): " << joined(r.ToolsNotCompared) << "\n";
}

void writeResult(std::ostream& out, const core::Result<std::string>& text, std::string_view what) {
    if (!text) {
        core::log::error("mcp report encoding failed", {{"report", what}, {"error", text.error()}});
        return;
    }
    out << *text;
    out.flush();
}

}  // namespace

void printMCPFingerprint(const MCPFingerprint& fp, bool asJSON, std::ostream& out, const MCPReview* review,
                         const core::Headline* headline, bool colour) {
    if (asJSON && review == nullptr) {
        writeResult(out, encodeMCPFingerprintFile(fp), "fingerprint");
        return;
    }
    if (asJSON) {
        core::JsonWriter w(2);
        w.beginObject();
        if (headline != nullptr) {
            w.member("status", core::verdictKey(headline->verdict));
            w.member("reason", headline->reason);
        }
        writeMCPFingerprintMembers(w, fp);
        writeFindingsMembers(w, *review);
        w.endObject();
        auto text = std::move(w).finish();
        if (text) *text += '\n';
        writeResult(out, text, "fingerprint");
        return;
    }
    if (headline != nullptr) out << core::headlineLine(*headline, colour) << "\n";
    out << "MCP Server Fingerprint\n"
        << "  Server:     " << core::terminalText(fp.ServerInfo.Name) << " v"
        << core::terminalText(fp.ServerInfo.Version) << "\n"
        << "  Protocol:   " << core::terminalText(fp.ProtocolVersion) << "\n"
        << "  Tools:      " << fp.ToolManifest.size() << "\n"
        << "  Probes:     " << fp.ProbeCount << "\n"
        << "  Hash:       " << shortHash(fp.CryptographicHash) << "\n"
        << core::strformat("  Confidence: %.1f%%\n", fp.ConfidenceScore)
        << "  Generated:  " << core::formatRFC3339(fp.GeneratedAt) << "\n";
    if (!fp.ToolManifest.empty()) {
        out << "\n  Tool Manifest:\n";
        for (const auto& tool : fp.ToolManifest) {
            out << "    - " << core::terminalText(tool.Name);
            if (!tool.Description.empty()) out << ": " << core::terminalText(tool.Description, kShownDescription);
            out << "\n";
        }
    }
    if (!fp.ToolsNotCalled.empty())
        out << "\n  Not called (may change state): " << joined(fp.ToolsNotCalled)
            << "\n  (-mcp.call-tools NAME,... or all calls them)\n";
    if (review != nullptr) printFindings(*review, out);
    out.flush();
}

void printMCPVerification(const MCPVerificationResult& r, std::ostream& out, const MCPReview* review,
                          const core::Headline* headline, bool colour) {
    const MCPVerificationDetails& d = r.Details;
    out << core::headlineLine(headline != nullptr ? *headline : mcpVerificationHeadline(r, review, {}), colour) << "\n"
        << core::strformat("  Confidence Score: %.1f%%\n", r.ConfidenceScore)
        << core::strformat("  Match Percentage: %.1f%%\n", r.MatchPercentage) << "\n  Detailed Analysis:\n";
    for (std::size_t i = 0; i < kMCPAspects.size(); ++i) {
        const std::string label = std::string(kMCPAspects[i].label) + ":";
        out << core::strformat("    %-21s%.1f%%\n", label.c_str(), 100 * d.Scores[i]);
    }
    out << core::strformat("    Deviation Score:     %.3f\n", d.DeviationScore);
    if (r.Anomalies.empty()) out << "\n  No anomalies detected\n";
    printAnomalies(r.Anomalies, true, "\n  Anomalies Detected:\n", out);
    printAnomalies(r.Anomalies, false, "\n  Warnings (the verdict does not rest on them):\n", out);
    if (!r.DescriptionChanges.empty()) {
        out << "\n  Changed Descriptions:\n";
        for (const auto& c : r.DescriptionChanges) printDescriptionChange(c, out);
    }
    printNotCompared(r, out);
    if (review != nullptr) printFindings(*review, out);
    out.flush();
}

bool hasVerificationNotes(const MCPVerificationResult& r) {
    return !r.ToolsNotCompared.empty() ||
           std::ranges::any_of(r.Anomalies, [](const MCPAnomaly& a) { return !a.fails(); });
}

void printVerificationNotes(const MCPVerificationResult& r, std::ostream& out) {
    printAnomalies(r.Anomalies, false, "\n  Warnings (the verdict does not rest on them):\n", out);
    printNotCompared(r, out);
    out.flush();
}

void writeAnomaly(core::JsonWriter& w, const MCPAnomaly& a, bool withChange) {
    w.beginObject();
    w.member("rule_id", a.Rule).member("severity", severityName(a.Level));
    if (!a.Tool.empty()) w.member("tool", a.Tool);
    w.member("message", a.Message);
    if (withChange && !(a.Was.empty() && a.Now.empty())) w.member("was", a.Was).member("now", a.Now);
    if (withChange && !a.Changes.empty()) w.key("changes").stringList(a.Changes);
    w.endObject();
}

core::Result<std::string> encodeMCPVerificationResult(const MCPVerificationResult& r, int indent,
                                                      const MCPReview* review) {
    core::JsonWriter w(indent);
    w.beginObject();
    const core::Headline headline = mcpVerificationHeadline(r, review, {});
    w.member("status", core::verdictKey(headline.verdict));
    w.member("reason", headline.reason);
    w.member("is_authentic", r.IsAuthentic);
    w.member("confidence_score", r.ConfidenceScore);
    w.member("match_percentage", r.MatchPercentage);
    // Always a list, empty when nothing was found: readers need not test for null.
    w.key("anomalies").stringList(anomalyMessages(r.Anomalies));
    if (!r.Anomalies.empty()) {
        w.key("anomaly_details").beginArray();
        for (const MCPAnomaly& a : r.Anomalies) writeAnomaly(w, a, true);
        w.endArray();
    }
    w.member("timestamp", core::formatRFC3339Nano(r.Timestamp));
    w.key("details").beginObject();
    scoring::writeAspectMembers(w, kMCPAspects, r.Details.Scores);
    w.member("deviation_score", r.Details.DeviationScore);
    w.endObject();
    if (!r.DescriptionChanges.empty()) {
        w.key("description_changes").beginArray();
        for (const auto& c : r.DescriptionChanges)
            w.beginObject().member("tool", c.Tool).member("before", c.Before).member("after", c.After).endObject();
        w.endArray();
    }
    if (!r.ToolsNotCompared.empty()) w.key("tools_not_compared").stringList(r.ToolsNotCompared);
    if (review != nullptr) writeFindingsMembers(w, *review);
    w.endObject();
    return std::move(w).finish();
}

void printMCPVerificationJSON(const MCPVerificationResult& r, std::ostream& out, const MCPReview* review) {
    auto text = encodeMCPVerificationResult(r, 2, review);
    if (text) *text += '\n';
    writeResult(out, text, "verification");
}

}  // namespace pemtic::mcp
