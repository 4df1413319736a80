#include "verification/report.hpp"

#include "core/json_writer.hpp"
#include "core/time.hpp"
#include "verification/columns.hpp"

namespace pemtic::verification {
namespace {

std::string percent(double v) { return formatFixed(v, 1) + "%"; }

}  // namespace

void printVerification(const VerificationResult& result, std::ostream& out) {
    const VerificationDetails& d = result.Details;
    out << "✓ Verification completed!\n"
        << "  Is Authentic: " << (result.IsAuthentic ? "true" : "false") << "\n"
        << "  Confidence Score: " << percent(result.ConfidenceScore) << "\n"
        << "  Match Percentage: " << percent(result.MatchPercentage) << "\n"
        << "\nDetailed Analysis:\n";
    for (std::size_t i = 0; i < kModelAspects.size(); ++i)
        out << "  " << kModelAspects[i].label << ": " << percent(100 * d.Scores[i]) << "\n";
    out << "  Deviation Score: " << formatFixed(d.DeviationScore, 3) << "\n";
    if (result.Anomalies.empty()) {
        out << "\n✓ No anomalies detected\n";
        return;
    }
    out << "\nAnomalies Detected:\n";
    for (const std::string& anomaly : result.Anomalies) out << "  ⚠ " << anomaly << "\n";
}

core::Result<std::string> encodeVerificationResult(const VerificationResult& result, int indent) {
    const VerificationDetails& d = result.Details;
    core::JsonWriter w(indent);
    w.beginObject();
    w.member("is_authentic", result.IsAuthentic);
    w.member("confidence_score", result.ConfidenceScore);
    w.member("match_percentage", result.MatchPercentage);
    w.key("anomalies");
    if (result.Anomalies.empty()) {
        w.null();
    } else {
        w.stringList(result.Anomalies);
    }
    w.member("timestamp", core::formatRFC3339Nano(result.Timestamp));
    w.key("details").beginObject();
    writeAspectMembers(w, kModelAspects, d.Scores);
    w.member("deviation_score", d.DeviationScore);
    w.endObject();
    w.endObject();
    return std::move(w).finish();
}

void printVerificationJSON(const VerificationResult& result, std::ostream& out) {
    if (auto text = encodeVerificationResult(result, 2)) out << *text << "\n";
}

}  // namespace pemtic::verification
