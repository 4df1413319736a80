#include "mcp/report.hpp"

#include "core/format.hpp"
#include "core/json_writer.hpp"
#include "core/log.hpp"
#include "core/text.hpp"
#include "mcp/fingerprint_file.hpp"

namespace pemtic::mcp {
namespace {

constexpr std::size_t kShownHashChars = 32;
constexpr std::size_t kMaxDescriptionBytes = 60;
constexpr std::size_t kCutDescriptionBytes = 57;

std::string shortHash(const std::string& hash) {
    return hash.size() > kShownHashChars ? hash.substr(0, kShownHashChars) + "..." : hash;
}

// Cut by bytes, stepping back to a character boundary so no broken
// character is printed before the "...".
std::string shortDescription(const std::string& text) {
    if (text.size() <= kMaxDescriptionBytes) return text;
    std::size_t cut = kCutDescriptionBytes;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return text.substr(0, cut) + "...";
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

void printMCPFingerprint(const MCPFingerprint& fp, bool asJSON, std::ostream& out) {
    if (asJSON) {
        writeResult(out, encodeMCPFingerprintFile(fp), "fingerprint");
        return;
    }
    out << "MCP Server Fingerprint\n"
        << "  Server:     " << fp.ServerInfo.Name << " v" << fp.ServerInfo.Version << "\n"
        << "  Protocol:   " << fp.ProtocolVersion << "\n"
        << "  Tools:      " << fp.ToolManifest.size() << "\n"
        << "  Probes:     " << fp.ProbeCount << "\n"
        << "  Hash:       " << shortHash(fp.CryptographicHash) << "\n"
        << core::strformat("  Confidence: %.1f%%\n", fp.ConfidenceScore)
        << "  Generated:  " << core::formatRFC3339(fp.GeneratedAt) << "\n";
    if (!fp.ToolManifest.empty()) {
        out << "\n  Tool Manifest:\n";
        for (const auto& tool : fp.ToolManifest) {
            out << "    - " << tool.Name;
            if (!tool.Description.empty()) out << ": " << shortDescription(tool.Description);
            out << "\n";
        }
    }
    out.flush();
}

void printMCPVerification(const MCPVerificationResult& r, std::ostream& out) {
    const MCPVerificationDetails& d = r.Details;
    out << "\nMCP Verification: " << (r.IsAuthentic ? "AUTHENTIC" : "NOT AUTHENTIC") << "\n"
        << core::strformat("  Confidence Score: %.1f%%\n", r.ConfidenceScore)
        << core::strformat("  Match Percentage: %.1f%%\n", r.MatchPercentage) << "\n  Detailed Analysis:\n";
    for (std::size_t i = 0; i < kMCPAspects.size(); ++i) {
        const std::string label = std::string(kMCPAspects[i].label) + ":";
        out << core::strformat("    %-21s%.1f%%\n", label.c_str(), 100 * d.Scores[i]);
    }
    out << core::strformat("    Deviation Score:     %.3f\n", d.DeviationScore);
    if (r.Anomalies.empty()) {
        out << "\n  No anomalies detected\n";
    } else {
        out << "\n  Anomalies Detected:\n";
        for (const auto& a : r.Anomalies) out << "    ! " << a << "\n";
    }
    out.flush();
}

core::Result<std::string> encodeMCPVerificationResult(const MCPVerificationResult& r, int indent) {
    core::JsonWriter w(indent);
    w.beginObject();
    w.member("is_authentic", r.IsAuthentic);
    w.member("confidence_score", r.ConfidenceScore);
    w.member("match_percentage", r.MatchPercentage);
    w.key("anomalies");
    if (r.Anomalies.empty())
        w.null();
    else
        w.stringList(r.Anomalies);
    w.member("timestamp", core::formatRFC3339Nano(r.Timestamp));
    w.key("details").beginObject();
    verification::writeAspectMembers(w, kMCPAspects, r.Details.Scores);
    w.member("deviation_score", r.Details.DeviationScore);
    w.endObject();
    w.endObject();
    return std::move(w).finish();
}

void printMCPVerificationJSON(const MCPVerificationResult& r, std::ostream& out) {
    auto text = encodeMCPVerificationResult(r, 2);
    if (text) *text += '\n';
    writeResult(out, text, "verification");
}

}  // namespace pemtic::mcp
