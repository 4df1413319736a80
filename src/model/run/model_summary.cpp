#include "model/run/model_summary.hpp"

#include "core/report/markdown.hpp"
#include "core/report/markdown_headline.hpp"
#include "core/text/format.hpp"
#include "model/run/fleet_headline.hpp"
#include "model/verification/report.hpp"

namespace pemtic::model {
namespace {

std::string pct(double fraction) { return core::strformat("%.1f%%", 100 * fraction); }

// A score passes at or above its threshold; written so that NaN fails.
std::string passMark(double score, double threshold) {
    return score >= threshold ? "\xE2\x9C\x85" : "\xE2\x9D\x8C below";  // ✅ / ❌
}

std::string aspectTable(const verification::VerificationResult& r) {
    std::vector<std::vector<std::string>> rows;
    for (std::size_t i = 0; i < verification::kModelAspects.size(); ++i)
        rows.push_back({std::string(verification::kModelAspects[i].label), pct(r.Details.Scores[i]),
                        pct(r.Thresholds[i]), passMark(r.Details.Scores[i], r.Thresholds[i])});
    const double overall = r.MatchPercentage / 100;
    rows.push_back({"Weighted overall", pct(overall), pct(r.OverallThreshold), passMark(overall, r.OverallThreshold)});
    return core::markdownTable({"Aspect", "Score", "Threshold", "Result"}, rows);
}

std::string identityTest(const verification::VerificationResult& r) {
    if (!r.IdentityTest) {
        if (r.IdentityTestUnavailable.empty()) return {};
        return core::concat("Identity test: not run (", core::markdownText(r.IdentityTestUnavailable, 0), ").\n\n");
    }
    const verification::IdentityTestResult& t = *r.IdentityTest;
    std::string out = core::concat("Identity test (", verification::identityMethodName(t.Method), ", ",
                                   std::to_string(t.N), " answers against ", std::to_string(t.ReferenceN), " stored, ",
                                   std::to_string(t.Features), " features, ", std::to_string(t.Permutations),
                                   " permutations): p = ", core::strformat("%.4g", t.PValue),
                                   ", α = ", core::strformat("%g", t.Alpha), t.Passed ? ", passed" : ", failed");
    if (t.Method == verification::IdentityMethod::TwoSample)
        out += core::concat(" (", verification::kTwoSampleAssumption, ")");
    out += ".\n\n";
    if (t.Differences.empty()) return out;
    out += "Largest differences from the stored answers:\n\n";
    for (const auto& d : t.Differences)
        out += core::concat("- ", core::markdownText(d.Description), " (", core::markdownCode(d.Feature, false), ": ",
                            core::strformat("%.3g", d.Reference), " → ", core::strformat("%.3g", d.Current),
                            ", t = ", core::strformat("%.2f", d.Score), ")\n");
    out += '\n';
    return out;
}

// The text table's word, after the headline's mark.
std::string verdictText(FleetVerdict v) {
    const core::Verdict verdict = fleetRowVerdict(v);
    return core::concat(core::verdictMark(verdict), " ", core::verdictWord(verdict));
}

}  // namespace

std::string verificationSummary(const verification::VerificationResult& r, const core::Headline& headline) {
    std::string out = core::markdownHead(kModelVerificationRun, headline);
    out += core::concat("Decided by: ",
                        r.Verdict == "score"  ? "the weighted score"
                        : r.Verdict == "both" ? "the identity test and the weighted score"
                                              : "the identity test",
                        ".\n\n");
    out += aspectTable(r);
    out += '\n';
    out += identityTest(r);
    if (r.Identification)
        out += core::concat("Closest known models (-identify): ",
                            core::markdownText(verification::identificationSummary(*r.Identification), 0), "\n\n");
    if (!r.Anomalies.empty()) {
        out += "Anomalies:\n\n";
        for (const std::string& a : r.Anomalies) out += core::concat("- ", core::markdownText(a), "\n");
        out += '\n';
    }
    if (r.StaleDays)
        out += core::concat("**Stale fingerprint:** trained ", std::to_string(*r.StaleDays),
                            " days ago; re-train it with fresh samples.\n\n");
    return out;
}

std::string fleetSummary(const std::vector<FleetRow>& rows, std::string_view dir) {
    std::string out = core::markdownHead("fleet", fleetHeadline(rows, dir));
    std::vector<std::vector<std::string>> cells;
    for (const FleetRow& r : rows) {
        const bool checked = r.verdict != FleetVerdict::Unchecked;
        std::string why = checked ? r.reason : core::concat("error: ", r.error);
        if (checked && !r.firstAnomaly.empty()) why += core::concat("; ", r.firstAnomaly);
        cells.push_back({core::markdownText(r.file), r.model.empty() ? "-" : core::markdownText(r.model),
                         r.endpoint.empty() ? "(provider default)" : core::markdownText(r.endpoint),
                         verdictText(r.verdict), r.basis.empty() ? "-" : core::markdownText(r.basis),
                         checked ? core::strformat("%.1f%%", r.matchPct) : "-",
                         r.identityP ? core::strformat("%.4g", *r.identityP) : "-",
                         r.staleDays ? core::concat("stale (", std::to_string(*r.staleDays), " days)") : "",
                         core::markdownText(why)});
    }
    out += core::markdownTable(
        {"Fingerprint", "Model", "Endpoint", "Verdict", "Basis", "Match", "p-value", "Age", "Why"}, cells);
    out += '\n';
    bool headed = false;
    for (const FleetRow& r : rows) {
        if (r.identification.empty()) continue;
        if (!headed) out += "Closest known models (-identify):\n\n";
        headed = true;
        out += core::concat("- ", core::markdownText(r.file), ": ", core::markdownText(r.identification, 0), "\n");
    }
    if (headed) out += '\n';
    return out;
}

}  // namespace pemtic::model
