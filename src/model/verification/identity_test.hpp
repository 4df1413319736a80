#pragma once
// The identity test: a permutation test over per-answer style features.
//
// Paired: when the current answers were given to stored training prompts,
// each is paired with the stored answer to the same prompt. If the same model
// answered both, the two answers of a pair are exchangeable, so flipping which
// one counts as "current" leaves their joint distribution unchanged; the
// p-value over random sign flips is therefore exact, whatever the features.
// Two-sample: otherwise the current answers are compared with all stored ones
// by permuting the labels, which is exact when the current prompts are drawn
// like the training prompts.
//
// The statistics are sums of squared standardised feature differences, taken
// on ranks so that no single long-tailed answer dominates. For two samples:
// the squared sums of the current rows after replacing every feature by its
// mid-ranks over all rows and standardising them. For a pair design, two such
// sums added, each over its mean across all sign flips (so both weigh alike):
// sum_j (sum_i s_i r_ij)^2 / sum_i r_ij^2, with r_ij the signed rank of the
// difference d_ij within feature j, a studentised form whose ranks and
// denominators sign flips do not change; and the two-sample sum of the rows
// labelled current, on mid-ranks over every stored answer (the unpaired ones
// too) and the current ones, which flips do not change either. The pairs
// remove what the prompts do to the answers; the unpaired stored answers tell
// more precisely how this model answers. Whatever the statistic, the flips
// keep the p-value exact.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/base/error.hpp"
#include "model/engine/fingerprint.hpp"
#include "model/interactions/interaction.hpp"
#include "model/verification/identity_test_result.hpp"

namespace pemtic::verification {

// Answers by features, row-major.
struct FeatureMatrix {
    std::size_t rows = 0;
    std::size_t cols = 0;
    std::vector<double> values;

    [[nodiscard]] double at(std::size_t r, std::size_t c) const { return values[r * cols + c]; }
    static FeatureMatrix fromRows(const std::vector<std::vector<double>>& rows, std::size_t cols);
};

struct PermutationOutcome {
    double statistic = 0;
    double pValue = 1;
    std::size_t permutations = 0;
    std::size_t featuresUsed = 0;
    // Per column: the signed standardised rank difference (current minus
    // reference) whose square the statistic adds up (in a pair design, that
    // of the paired differences); 0 for a skipped column.
    std::vector<double> scores;
    // The permuted statistics, binned (kStatisticBins bins).
    StatisticHistogram distribution;
};

inline constexpr std::size_t kStatisticBins = 40;

// Enough permutations to resolve alpha: at least 9,999, and 100/alpha - 1 for
// smaller alphas (up to 999,999).
std::size_t permutationsFor(double alpha);

// Row i of current is paired with row pairs[i] of stored (every stored answer,
// the unpaired ones included); the pairs are distinct rows of stored.
PermutationOutcome pairedSignFlipTest(const FeatureMatrix& stored, std::span<const std::size_t> pairs,
                                      const FeatureMatrix& current, std::size_t permutations);
// Row i of current paired with row i of reference, which holds nothing else.
PermutationOutcome pairedSignFlipTest(const FeatureMatrix& reference, const FeatureMatrix& current,
                                      std::size_t permutations);
// Rows of current against rows of reference, by label permutations.
PermutationOutcome twoSampleTest(const FeatureMatrix& reference, const FeatureMatrix& current,
                                 std::size_t permutations);

// For every current prompt, the index of a stored prompt with the same text;
// repeated prompts are matched in order. Nothing when a current prompt has no
// stored partner left.
std::optional<std::vector<std::size_t>> pairByPrompt(std::span<const std::string> stored,
                                                     std::span<const std::string> current);

// Why stored answer features (of a fingerprint with promptCount training
// prompts) cannot be tested against, or empty when they can.
std::string answerFeaturesUnavailable(const std::optional<engine::AnswerFeatures>& features, std::size_t promptCount);

// Why the identity test cannot run against this fingerprint, or empty when it can.
std::string identityTestUnavailable(const engine::TrelkFingerprint& reference);

// The answer features of each answer, one row per answer.
FeatureMatrix answerFeatureMatrix(std::span<const interactions::AIInteraction> answers);

// The test of fresh answer features against stored ones: paired when every
// fresh prompt is a stored prompt (rows of stored in the order of
// storedPrompts), two-sample otherwise.
IdentityTestResult testAnswerFeatures(const FeatureMatrix& stored, std::span<const std::string> storedPrompts,
                                      const FeatureMatrix& fresh, std::span<const std::string> freshPrompts,
                                      double alpha);

// The test of the current interactions against the fingerprint's stored
// answer features: paired when every current prompt is a stored training
// prompt, two-sample otherwise. Fails with the reason when it cannot run.
core::Result<IdentityTestResult> runIdentityTest(const engine::TrelkFingerprint& reference,
                                                 std::span<const interactions::AIInteraction> current, double alpha);

}  // namespace pemtic::verification
