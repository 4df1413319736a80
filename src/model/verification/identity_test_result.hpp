#pragma once
// The outcome of the identity test: a permutation p-value for "these answers
// come from the model the fingerprint was trained on", and the features that
// differ most.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pemtic::verification {

enum class IdentityMethod {
    Paired,     // each current answer against the stored answer to the same prompt: sign flips
    TwoSample,  // the current answers against all stored ones: label permutations
};

constexpr std::string_view identityMethodName(IdentityMethod m) {
    return m == IdentityMethod::Paired ? "paired" : "two-sample";
}

struct FeatureDifference {
    std::string Feature;      // the column name, "chars_log"
    std::string Description;  // what a person reads, "answers 41 % shorter"
    double Reference = 0;     // mean over the stored answers compared
    double Current = 0;       // mean over the current answers
    double Score = 0;         // signed standardised difference (a t value)
};

// The permuted statistics in equal-width bins from the smallest to the
// largest: what the p-value counts the observed statistic against, for the
// HTML report's histogram.
struct StatisticHistogram {
    double Low = 0, High = 0;
    std::vector<std::uint32_t> Counts;  // empty when no permutation was drawn
};

struct IdentityTestResult {
    IdentityMethod Method = IdentityMethod::Paired;
    std::size_t N = 0;           // current answers tested
    std::size_t ReferenceN = 0;  // stored answers they were compared with
    std::size_t Features = 0;    // features with variance, the ones the statistic used
    std::size_t Permutations = 0;
    double Alpha = 0;
    double PValue = 1;
    bool Passed = true;                          // PValue > Alpha
    std::vector<FeatureDifference> Differences;  // the largest three, largest first
    // For the HTML report: the largest differences (up to twelve, largest
    // first, Differences their first three), the observed statistic and the
    // distribution of the permuted ones.
    std::vector<FeatureDifference> ChartedDifferences;
    double Statistic = 0;
    StatisticHistogram Distribution;
};

// The two-sample test assumes the current prompts are drawn like the training
// prompts; the reports say so whenever it runs.
inline constexpr std::string_view kTwoSampleAssumption =
    "assumes the current prompts come from the same source as the training prompts";

}  // namespace pemtic::verification
