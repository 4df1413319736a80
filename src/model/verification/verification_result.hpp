#pragma once
// The outcome of one model verification: verdict, confidence, the weighted
// match and the per-aspect scores it was built from.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/base/time.hpp"
#include "model/verification/identification_result.hpp"
#include "model/verification/identity_test_result.hpp"
#include "scoring/aspects.hpp"

namespace pemtic::verification {

// The aspect arithmetic the MCP verifier shares.
using scoring::allAtLeast;
using scoring::AspectRow;
using scoring::AspectValues;
using scoring::defaultThresholds;
using scoring::defaultWeights;
using scoring::meanScore;
using scoring::row;
using scoring::weightedScore;
using scoring::writeAspectMembers;

// The aspects a model is compared on, in the order of kModelAspects.
enum class ModelAspect { Behavioral, Pattern, Style, Ngram };

inline constexpr std::array<AspectRow, 4> kModelAspects = {{
    {"Behavioral Match", "behavioral_match", "behavioral", 0.32, 0.85},
    {"Pattern Match", "pattern_match", "pattern", 0.25, 0.8},
    {"Style Match", "style_match", "style", 0.18, 0.75},
    {"N-gram Match", "ngram_match", "ngram", 0.25, 0.78},
}};

using ModelScores = AspectValues<kModelAspects.size()>;

// Aspect scores, nominally 0 to 1.
struct VerificationDetails {
    ModelScores Scores{};
    double DeviationScore = 0;  // 1 - the plain mean of the scores

    [[nodiscard]] double operator[](ModelAspect a) const { return Scores[row(a)]; }
    double& operator[](ModelAspect a) { return Scores[row(a)]; }
};

struct VerificationResult {
    bool IsAuthentic = false;
    double ConfidenceScore = 0;  // 0 to 99.9
    double MatchPercentage = 0;  // 100 x the weighted overall score
    // Anomaly messages in detection order. Empty means none: the JSON form
    // then writes an empty list, and events leave the key out.
    std::vector<std::string> Anomalies;
    core::Time Timestamp;  // local time zone
    VerificationDetails Details;
    // The identity test, when the fingerprint has per-answer features;
    // otherwise IdentityTestUnavailable says why it did not run.
    std::optional<IdentityTestResult> IdentityTest;
    std::string IdentityTestUnavailable;
    std::string Verdict;  // the rule that decided IsAuthentic: "score", "test" or "both"
    // The thresholds the scores were held against, so that a report can name
    // the one that failed.
    ModelScores Thresholds = defaultThresholds(kModelAspects);
    double OverallThreshold = 0.8;
    // Which stored fingerprints the answers resemble, when a library was
    // searched (-identify); never part of the verdict.
    std::optional<IdentificationResult> Identification;
    // The fingerprint's age in days when it is older than 90 days (stale:
    // the model behind it may have moved on); empty when fresh or undated.
    std::optional<std::int64_t> StaleDays;
};

}  // namespace pemtic::verification
