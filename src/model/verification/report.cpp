#include "model/verification/report.hpp"

#include <algorithm>
#include <array>
#include <vector>

#include "core/base/time.hpp"
#include "core/json/json_writer.hpp"
#include "core/text/format.hpp"
#include "core/text/terminal_text.hpp"
#include "model/verification/columns.hpp"
#include "model/verification/verdict_headline.hpp"

namespace pemtic::verification {
namespace {

std::string percent(double v) { return formatFixed(v, 1) + "%"; }

// What each verdict basis means, for the text report.
std::string_view verdictBasisText(std::string_view basis) {
    if (basis == "test") return "the identity test decides; the weighted score is for information";
    if (basis == "score") return "the weighted score decides";
    if (basis == "both") return "the weighted score and the identity test must both pass";
    return {};
}

// The block is left out only for a result no verifier made (no test and no reason).
void printIdentityTest(const VerificationResult& result, std::ostream& out) {
    if (!result.IdentityTest) {
        if (!result.IdentityTestUnavailable.empty())
            out << "\nIdentity Test: unavailable\n  Reason: " << result.IdentityTestUnavailable << "\n";
        return;
    }
    const IdentityTestResult& t = *result.IdentityTest;
    out << "\nIdentity Test:\n";
    if (t.Method == IdentityMethod::Paired)
        out << "  Method: paired (" << t.N << " answers, each against the stored answer to the same prompt)\n";
    else
        out << "  Method: two-sample (" << t.N << " answers against " << t.ReferenceN << " stored answers; "
            << kTwoSampleAssumption << ")\n";
    out << "  Features: " << t.Features << "\n"
        << "  Permutations: " << t.Permutations << "\n"
        << "  Alpha: " << core::strformat("%g", t.Alpha) << "\n"
        << "  P-value: " << core::strformat("%.4g", t.PValue) << "\n"
        << "  Passed: " << (t.Passed ? "true" : "false") << "\n";
    if (t.Differences.empty()) return;
    out << "  Largest Differences:\n";
    for (const FeatureDifference& d : t.Differences) out << "    - " << d.Description << "\n";
}

std::string pText(double p) { return core::strformat("p = %.4g", p); }

constexpr std::size_t kNameWidth = 80;

void printIdentification(const IdentificationResult& id, std::ostream& out) {
    out << "\nIdentification (" << id.Searched << " known fingerprint" << (id.Searched == 1 ? "" : "s")
        << " compared):\n  " << core::terminalText(identificationSummary(id), 0) << "\n";
    if (!id.Candidates.empty()) {
        std::vector<std::array<std::string, 5>> rows = {{"MODEL", "P-VALUE", "MATCHES", "STATISTIC", "FILE"}};
        for (const IdentifiedModel& m : id.Candidates)
            // Model ids and file names come from the library's files.
            rows.push_back({core::terminalText(m.ModelID, kNameWidth), core::strformat("%.4g", m.PValue),
                            m.Matches ? "yes" : "no", core::strformat("%.3g", m.Statistic),
                            core::terminalText(m.File)});
        std::array<std::size_t, 5> width{};
        for (const auto& row : rows)
            for (std::size_t i = 0; i < row.size(); ++i) width[i] = std::max(width[i], row[i].size());
        for (const auto& row : rows) {
            std::string line = "   ";
            for (std::size_t i = 0; i + 1 < row.size(); ++i)
                line += " " + row[i] + std::string(width[i] - row[i].size() + 1, ' ');
            out << line << " " << row.back() << "\n";
        }
    }
    if (id.NotComparable.empty()) return;
    out << "  Not comparable:\n";
    for (const UncomparableCandidate& c : id.NotComparable)
        out << "    - " << core::terminalText(c.File)
            << (c.ModelID.empty() ? "" : " (" + core::terminalText(c.ModelID, kNameWidth) + ")") << ": "
            << core::terminalText(c.Reason) << "\n";
}

void writeIdentification(core::JsonWriter& w, const IdentificationResult& id) {
    w.key("identification").beginObject();
    w.key("candidates").beginArray();
    for (const IdentifiedModel& m : id.Candidates) {
        w.beginObject();
        w.member("model_id", m.ModelID);
        w.member("file", m.File);
        w.member("p_value", m.PValue);
        w.member("statistic", m.Statistic);
        w.member("method", identityMethodName(m.Method));
        w.member("matches", m.Matches);
        w.endObject();
    }
    w.endArray();
    w.member("searched", static_cast<std::int64_t>(id.Searched));
    w.key("not_comparable").beginArray();
    for (const UncomparableCandidate& c : id.NotComparable) {
        w.beginObject();
        w.member("model_id", c.ModelID);
        w.member("file", c.File);
        w.member("reason", c.Reason);
        w.endObject();
    }
    w.endArray();
    w.endObject();
}

void writeIdentityTest(core::JsonWriter& w, const VerificationResult& result) {
    const IdentityTestResult& t = *result.IdentityTest;
    w.key("identity_test").beginObject();
    w.member("method", identityMethodName(t.Method));
    w.member("n", static_cast<std::int64_t>(t.N));
    w.member("reference_n", static_cast<std::int64_t>(t.ReferenceN));
    w.member("features", static_cast<std::int64_t>(t.Features));
    w.member("permutations", static_cast<std::int64_t>(t.Permutations));
    w.member("alpha", t.Alpha);
    w.member("p_value", t.PValue);
    w.member("passed", t.Passed);
    if (!result.Verdict.empty()) w.member("verdict", result.Verdict);
    if (t.Method == IdentityMethod::TwoSample) w.member("assumption", kTwoSampleAssumption);
    w.key("differences").beginArray();
    for (const FeatureDifference& d : t.Differences) {
        w.beginObject();
        w.member("feature", d.Feature);
        w.member("description", d.Description);
        w.member("reference", d.Reference);
        w.member("current", d.Current);
        w.member("score", d.Score);
        w.endObject();
    }
    w.endArray();
    w.endObject();
}

}  // namespace

void printVerification(const VerificationResult& result, std::ostream& out, std::string_view subject, bool colour) {
    const VerificationDetails& d = result.Details;
    const bool testDecides = result.Verdict == "test";
    out << core::headlineLine(verificationHeadline(result, std::string(subject)), colour) << "\n";
    if (const std::string_view basis = verdictBasisText(result.Verdict); !basis.empty())
        out << "  Verdict Basis: " << result.Verdict << " (" << basis << ")\n";
    out << "  Confidence Score: " << percent(result.ConfidenceScore) << "\n"
        << "  Match Percentage: " << percent(result.MatchPercentage) << "\n";
    if (result.StaleDays)
        out << "  Fingerprint: stale (trained " << *result.StaleDays << " days ago; re-train with fresh samples)\n";
    // The evidence that decided comes first.
    if (testDecides) printIdentityTest(result, out);
    out << "\nDetailed Analysis" << (testDecides ? " (weighted score, for information)" : "") << ":\n";
    for (std::size_t i = 0; i < kModelAspects.size(); ++i)
        out << "  " << kModelAspects[i].label << ": " << percent(100 * d.Scores[i]) << "\n";
    out << "  Deviation Score: " << formatFixed(d.DeviationScore, 3) << "\n";
    if (!testDecides) printIdentityTest(result, out);
    if (result.Anomalies.empty()) {
        out << "\n✓ No anomalies detected\n";
    } else {
        out << "\nAnomalies Detected:\n";
        for (const std::string& anomaly : result.Anomalies) out << "  ⚠ " << core::terminalText(anomaly) << "\n";
    }
    if (result.Identification) printIdentification(*result.Identification, out);
}

std::string identificationSummary(const IdentificationResult& id) {
    if (id.Candidates.empty()) return "no known fingerprint could be compared with these answers";
    std::string list;
    for (std::size_t i = 0; i < id.Candidates.size(); ++i) {
        const IdentifiedModel& m = id.Candidates[i];
        if (i > 0) list += i == 1 ? ", next " : ", then ";
        list += core::concat(m.ModelID, " (", pText(m.PValue), ")");
    }
    if (id.anyMatches()) return "answers look like: " + list;
    return core::concat("none of ", std::to_string(id.Searched), " known fingerprint", id.Searched == 1 ? "" : "s",
                        " matches; closest: ", list);
}

core::Result<std::string> encodeVerificationResult(const VerificationResult& result, int indent) {
    const VerificationDetails& d = result.Details;
    core::JsonWriter w(indent);
    w.beginObject();
    const core::Headline headline = verificationHeadline(result, {});
    w.member("status", core::verdictKey(headline.verdict));
    w.member("reason", headline.reason);
    w.member("is_authentic", result.IsAuthentic);
    w.member("confidence_score", result.ConfidenceScore);
    w.member("match_percentage", result.MatchPercentage);
    // Always a list, empty when nothing was found: readers need not test for null.
    w.key("anomalies").stringList(result.Anomalies);
    w.member("timestamp", core::formatRFC3339Nano(result.Timestamp));
    w.key("details").beginObject();
    writeAspectMembers(w, kModelAspects, d.Scores);
    w.member("deviation_score", d.DeviationScore);
    w.endObject();
    if (result.IdentityTest) writeIdentityTest(w, result);
    if (!result.Verdict.empty()) w.member("verdict_basis", result.Verdict);
    if (result.Identification) writeIdentification(w, *result.Identification);
    if (result.StaleDays) {
        w.member("stale", true);
        w.member("fingerprint_age_days", *result.StaleDays);
    }
    w.endObject();
    return std::move(w).finish();
}

void printVerificationJSON(const VerificationResult& result, std::ostream& out) {
    if (auto text = encodeVerificationResult(result, 2)) out << *text << "\n";
}

}  // namespace pemtic::verification
