#include "model/verification/verifier.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/text/format.hpp"
#include "model/engine/generator.hpp"
#include "model/verification/identity_test.hpp"
#include "model/verification/optional_view.hpp"
#include "model/verification/similarity.hpp"

namespace pemtic::verification {
namespace {

constexpr double kConfidenceCap = 99.9;
constexpr double kConfidenceSampleTarget = 20;

// max() that lets a NaN through, so a broken value sinks the score (and with
// it the verdict) instead of being silently replaced by the other operand.
double maxOrNaN(double a, double b) {
    if (std::isnan(a) || std::isnan(b)) return std::numeric_limits<double>::quiet_NaN();
    return std::max(a, b);
}

// 1 for equal values, falling linearly to 0 as they drift apart.
double relativeCloseness(double x, double y) { return maxOrNaN(0, 1 - std::abs(x - y) / maxOrNaN(x, y)); }

bool ratioOutside(double current, double reference) {
    const double ratio = current / reference;
    return ratio > 2 || ratio < 0.5;
}

double styleMarker(const std::optional<engine::FloatMap>& markers, const std::string& key) {
    if (!markers) return 0;
    const auto it = markers->find(key);
    return it == markers->end() ? 0 : it->second;
}

}  // namespace

core::Result<VerificationResult> VerifyModel(const engine::TrelkFingerprint& reference,
                                             const std::vector<interactions::AIInteraction>& sample,
                                             const VerifierSettings& settings) {
    auto current = engine::TrelkGenerator{}.GenerateFingerprintVerify(reference.ModelID + "_current", sample);
    if (!current) return core::failWrapped("failed to generate current fingerprint", current.error());

    const VerificationDetails details = compareFingerprints(reference, *current);
    const double overall = overallScore(details, settings);

    VerificationResult result;
    if (auto test = runIdentityTest(reference, sample, settings.Alpha))
        result.IdentityTest = std::move(*test);
    else
        result.IdentityTestUnavailable = test.error().message();
    const VerdictRule rule = chooseVerdict(reference, settings).rule;
    const bool scorePasses = meetsThresholds(details, overall, settings);
    if (rule != VerdictRule::Score && !result.IdentityTest)
        return core::fail(core::concat("-verdict ", verdictRuleName(rule),
                                       " needs the identity test, which cannot run: ", result.IdentityTestUnavailable));
    switch (rule) {
        case VerdictRule::Score: result.IsAuthentic = scorePasses; break;
        case VerdictRule::Test: result.IsAuthentic = result.IdentityTest->Passed; break;
        case VerdictRule::Both: result.IsAuthentic = scorePasses && result.IdentityTest->Passed; break;
    }
    result.Verdict = verdictRuleName(rule);
    result.Thresholds = settings.Thresholds;
    result.OverallThreshold = settings.OverallThreshold;
    // Confidence counts every interaction passed in, even beyond the 500 analysed.
    result.ConfidenceScore = calculateVerificationConfidence(sample.size(), overall);
    result.MatchPercentage = 100 * overall;
    result.Anomalies = detectAnomalies(reference, *current, details);
    result.Timestamp = core::Time::now();
    result.Details = details;
    return result;
}

double overallScore(const VerificationDetails& d, const VerifierSettings& s) {
    return weightedScore(s.Weights, d.Scores);
}

bool meetsThresholds(const VerificationDetails& d, double overall, const VerifierSettings& s) {
    // Written as >= throughout: a NaN compares false and so never passes.
    return overall >= s.OverallThreshold && allAtLeast(d.Scores, s.Thresholds);
}

VerificationDetails compareFingerprints(const engine::TrelkFingerprint& reference,
                                        const engine::TrelkFingerprint& current) {
    const auto& refPatterns = reference.ResponsePatterns;
    const auto& curPatterns = current.ResponsePatterns;
    VerificationDetails d;
    d[ModelAspect::Behavioral] =
        compareBehavioralSignatures(reference.BehavioralSignature, current.BehavioralSignature);
    d[ModelAspect::Pattern] = compareResponsePatterns(refPatterns, curPatterns);
    d[ModelAspect::Style] =
        compareStyleMarkers(reference.BehavioralSignature.StyleMarkers, current.BehavioralSignature.StyleMarkers);
    d[ModelAspect::Ngram] = (cosineOnMaps(orEmpty(refPatterns.UnigramTF), orEmpty(curPatterns.UnigramTF)) +
                             cosineOnMaps(orEmpty(refPatterns.BigramTF), orEmpty(curPatterns.BigramTF)) +
                             cosineOnMaps(orEmpty(refPatterns.TrigramTF), orEmpty(curPatterns.TrigramTF))) /
                            3;
    d.DeviationScore = 1 - meanScore(d.Scores);
    return d;
}

double compareBehavioralSignatures(const engine::BehavioralSignature& ref, const engine::BehavioralSignature& cur) {
    // Terms for values that may be missing (no text, no latency) drop out
    // instead of counting as a match or a mismatch.
    double sum = 0;
    int terms = 0;
    const auto add = [&](double term) {
        sum += term;
        ++terms;
    };

    if (maxOrNaN(ref.AvgResponseLength, cur.AvgResponseLength) > 0) {
        add(relativeCloseness(ref.AvgResponseLength, cur.AvgResponseLength));
    }
    add(maxOrNaN(0, 1 - 2 * std::abs(ref.VocabularyComplexity - cur.VocabularyComplexity)));

    const auto& refSentences = ref.SentenceStructure;
    const auto& curSentences = cur.SentenceStructure;
    if (maxOrNaN(refSentences.ComplexityScore, curSentences.ComplexityScore) > 0) {
        add(relativeCloseness(refSentences.ComplexityScore, curSentences.ComplexityScore));
    }
    add(maxOrNaN(refSentences.Burstiness, curSentences.Burstiness) > 0
            ? relativeCloseness(refSentences.Burstiness, curSentences.Burstiness)
            : 1);
    add(jaccard(orEmpty(ref.ReasoningPatterns), orEmpty(cur.ReasoningPatterns)));
    if (ref.AvgLatencyMs > 0 && cur.AvgLatencyMs > 0) add(relativeCloseness(ref.AvgLatencyMs, cur.AvgLatencyMs));

    return sum / terms;
}

double compareResponsePatterns(const engine::ResponsePatterns& ref, const engine::ResponsePatterns& cur) {
    return (compareIntFreqMaps(orEmpty(ref.CommonPhrases), orEmpty(cur.CommonPhrases)) +
            compareFloatMaps(orEmpty(ref.TransitionWords), orEmpty(cur.TransitionWords)) +
            jaccard(orEmpty(ref.StructuralMarkers), orEmpty(cur.StructuralMarkers))) /
           3;
}

double compareStyleMarkers(const std::optional<engine::FloatMap>& reference,
                           const std::optional<engine::FloatMap>& current) {
    return compareFloatMaps(orEmpty(reference), orEmpty(current));
}

std::vector<std::string> detectAnomalies(const engine::TrelkFingerprint& reference,
                                         const engine::TrelkFingerprint& current, const VerificationDetails& scores) {
    const auto& ref = reference.BehavioralSignature;
    const auto& cur = current.BehavioralSignature;
    std::vector<std::string> found;
    if (scores[ModelAspect::Behavioral] < 0.7) found.emplace_back("Significant behavioral deviation detected");
    if (scores[ModelAspect::Pattern] < 0.6) found.emplace_back("Response patterns don't match expected profile");
    if (scores[ModelAspect::Style] < 0.5) found.emplace_back("Writing style significantly different from baseline");
    if (scores[ModelAspect::Ngram] < 0.6) found.emplace_back("Core phrasing (n-grams) deviates markedly");
    if (ref.AvgResponseLength > 0 && ratioOutside(cur.AvgResponseLength, ref.AvgResponseLength)) {
        found.emplace_back("Response length pattern anomaly");
    }
    if (std::abs(ref.VocabularyComplexity - cur.VocabularyComplexity) > 0.3) {
        found.emplace_back("Vocabulary complexity anomaly");
    }
    if (styleMarker(cur.StyleMarkers, "emoji_density") > 3 * styleMarker(ref.StyleMarkers, "emoji_density") + 0.01) {
        found.emplace_back("Emoji usage spike");
    }
    if (ref.AvgLatencyMs > 0 && cur.AvgLatencyMs > 0 && ratioOutside(cur.AvgLatencyMs, ref.AvgLatencyMs)) {
        found.push_back(core::strformat("Response latency anomaly (baseline %.0fms, current %.0fms)", ref.AvgLatencyMs,
                                        cur.AvgLatencyMs));
    }
    return found;
}

double calculateVerificationConfidence(std::size_t interactionCount, double overall) {
    const double sampleFactor = std::min(static_cast<double>(interactionCount) / kConfidenceSampleTarget, 1.0);
    const double confidence = 100 * (0.3 * sampleFactor + 0.7 * overall);
    return confidence > kConfidenceCap ? kConfidenceCap : confidence;
}

}  // namespace pemtic::verification
