#include "model/verification/verdict_headline.hpp"

#include <cmath>

#include "core/text/format.hpp"
#include "model/verification/columns.hpp"

namespace pemtic::verification {
namespace {

std::string pct(double fraction) { return formatFixed(100 * fraction, 1) + "%"; }

// A score passes at or above its threshold; written so that NaN fails.
bool below(double score, double threshold) { return !(score >= threshold); }

std::string testReason(const IdentityTestResult& t) {
    return core::concat("p = ", core::strformat("%.4g", t.PValue), t.Passed ? " > " : " ≤ ",
                        "α = ", core::strformat("%g", t.Alpha));
}

// The weighted score as the verifier computed it, from the match percentage.
double overallOf(const VerificationResult& r) { return r.MatchPercentage / 100; }

}  // namespace

std::string thresholdReason(const ModelScores& scores, const ModelScores& thresholds, double overall,
                            double overallThreshold) {
    std::size_t failed = 0;
    std::string first;
    for (std::size_t i = 0; i < kModelAspects.size(); ++i) {
        if (!below(scores[i], thresholds[i])) continue;
        if (failed++ == 0)
            first = core::concat(kModelAspects[i].optionSuffix, " ", pct(scores[i]), " < ", pct(thresholds[i]));
    }
    if (below(overall, overallThreshold)) {
        if (failed++ == 0) first = core::concat("weighted ", pct(overall), " < ", pct(overallThreshold));
    }
    if (failed == 0) return core::concat("weighted ", pct(overall), " ≥ ", pct(overallThreshold));
    if (failed == 1) return first;
    return core::concat(first, " and ", std::to_string(failed - 1), " more below threshold");
}

core::Headline verificationHeadline(const VerificationResult& r, std::string subject) {
    core::Headline h;
    h.verdict = r.IsAuthentic ? core::Verdict::Authentic : core::Verdict::NotAuthentic;
    h.subject = std::move(subject);
    const std::string score = thresholdReason(r.Details.Scores, r.Thresholds, overallOf(r), r.OverallThreshold);
    const bool testRuns = r.IdentityTest.has_value();
    if (r.Verdict == verdictRuleName(VerdictRule::Test) && testRuns) {
        h.reason = testReason(*r.IdentityTest);
    } else if (r.Verdict == verdictRuleName(VerdictRule::Both) && testRuns) {
        // Both must pass: a failure names what failed, a pass names both figures.
        const bool scorePasses = allAtLeast(r.Details.Scores, r.Thresholds) && !below(overallOf(r), r.OverallThreshold);
        if (r.IdentityTest->Passed == scorePasses)
            h.reason = core::concat(testReason(*r.IdentityTest), "; ", score);
        else
            h.reason = r.IdentityTest->Passed ? score : testReason(*r.IdentityTest);
    } else {
        h.reason = score;
    }
    return h;
}

core::Headline diffHeadline(const engine::TrelkFingerprint& a, const engine::TrelkFingerprint& b,
                            const VerifierSettings& settings) {
    core::Headline h;
    h.subject = a.ModelID == b.ModelID ? a.ModelID : core::concat(a.ModelID, " vs ", b.ModelID);
    if (!a.CryptographicHash.empty() && a.CryptographicHash == b.CryptographicHash) {
        h.verdict = core::Verdict::Authentic;
        h.reason = "same fingerprint hash";
        return h;
    }
    const VerificationDetails d = compareFingerprints(a, b);
    const double overall = overallScore(d, settings);
    h.verdict = meetsThresholds(d, overall, settings) ? core::Verdict::Authentic : core::Verdict::NotAuthentic;
    h.reason = thresholdReason(d.Scores, settings.Thresholds, overall, settings.OverallThreshold);
    return h;
}

core::Headline trainedHeadline(const engine::TrelkFingerprint& fp, std::string_view savedTo) {
    core::Headline h;
    h.verdict = core::Verdict::New;
    h.subject = fp.ModelID;
    h.reason = core::concat("trained on ", std::to_string(fp.SampleSize), " answer", fp.SampleSize == 1 ? "" : "s");
    if (!savedTo.empty()) h.reason += core::concat(", saved to ", savedTo);
    return h;
}

}  // namespace pemtic::verification
