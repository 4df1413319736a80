// Pairing, availability, and the identity test of a verification sample.

#include "model/verification/identity_test.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>
#include <string_view>

#include "model/engine/answer_features.hpp"
#include "model/verification/feature_wording.hpp"

namespace pemtic::verification {
namespace {

constexpr std::size_t kExplainedDifferences = 3;
constexpr std::size_t kChartedDifferences = 12;

double columnMean(const FeatureMatrix& m, std::size_t c) {
    if (m.rows == 0) return 0;
    double sum = 0;
    for (std::size_t r = 0; r < m.rows; ++r) sum += m.at(r, c);
    return sum / static_cast<double>(m.rows);
}

std::vector<FeatureDifference> largestDifferences(const FeatureMatrix& reference, const FeatureMatrix& current,
                                                  const std::vector<double>& scores, std::size_t most) {
    const auto columns = engine::answerFeatureColumns();
    std::vector<std::size_t> order(scores.size());
    std::iota(order.begin(), order.end(), 0);
    // Ties keep column order, so the explanation is as deterministic as the p-value.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return std::abs(scores[a]) > std::abs(scores[b]); });
    std::vector<FeatureDifference> out;
    for (std::size_t c : order) {
        if (out.size() == most || scores[c] == 0) break;
        FeatureDifference diff;
        diff.Feature = columns[c].name;
        diff.Reference = columnMean(reference, c);
        diff.Current = columnMean(current, c);
        diff.Score = scores[c];
        diff.Description = describeDifference(columns[c], diff.Reference, diff.Current);
        out.push_back(std::move(diff));
    }
    return out;
}

FeatureMatrix selectRows(const FeatureMatrix& m, const std::vector<std::size_t>& rows) {
    FeatureMatrix out;
    out.rows = rows.size();
    out.cols = m.cols;
    out.values.reserve(out.rows * out.cols);
    for (std::size_t r : rows) {
        const auto begin = m.values.begin() + static_cast<std::ptrdiff_t>(r * m.cols);
        out.values.insert(out.values.end(), begin, begin + static_cast<std::ptrdiff_t>(m.cols));
    }
    return out;
}

}  // namespace

std::optional<std::vector<std::size_t>> pairByPrompt(std::span<const std::string> stored,
                                                     std::span<const std::string> current) {
    std::map<std::string_view, std::vector<std::size_t>> positions;
    for (std::size_t i = 0; i < stored.size(); ++i) positions[stored[i]].push_back(i);
    std::map<std::string_view, std::size_t> used;
    std::vector<std::size_t> pairs;
    pairs.reserve(current.size());
    for (const auto& prompt : current) {
        const auto found = positions.find(prompt);
        if (found == positions.end()) return std::nullopt;
        std::size_t& next = used[prompt];
        if (next == found->second.size()) return std::nullopt;
        pairs.push_back(found->second[next++]);
    }
    return pairs;
}

std::string answerFeaturesUnavailable(const std::optional<engine::AnswerFeatures>& features, std::size_t promptCount) {
    constexpr std::string_view retrain = "; retrain the fingerprint with this version to run the identity test";
    if (!features)
        return "the fingerprint has no per-answer features (it was trained by an earlier version)" +
               std::string(retrain);
    if (const auto mismatch = engine::answerFeaturesMismatch(*features); !mismatch.empty())
        return "the fingerprint's per-answer features do not fit: " + mismatch + std::string(retrain);
    if (features->Rows.empty()) return "the fingerprint has no per-answer feature rows" + std::string(retrain);
    if (features->Rows.size() != promptCount)
        return "the fingerprint's per-answer features do not line up with its training prompts" + std::string(retrain);
    return {};
}

std::string identityTestUnavailable(const engine::TrelkFingerprint& reference) {
    return answerFeaturesUnavailable(reference.AnswerFeatures, reference.TrainingPrompts.size());
}

FeatureMatrix answerFeatureMatrix(std::span<const interactions::AIInteraction> answers) {
    FeatureMatrix fresh;
    fresh.rows = answers.size();
    fresh.cols = engine::answerFeatureColumns().size();
    fresh.values.reserve(fresh.rows * fresh.cols);
    for (const auto& rec : answers) {
        const auto row = engine::answerFeatureRow(rec.Response);
        fresh.values.insert(fresh.values.end(), row.begin(), row.end());
    }
    return fresh;
}

IdentityTestResult testAnswerFeatures(const FeatureMatrix& stored, std::span<const std::string> storedPrompts,
                                      const FeatureMatrix& fresh, std::span<const std::string> freshPrompts,
                                      double alpha) {
    IdentityTestResult r;
    r.N = fresh.rows;
    r.Alpha = alpha;
    r.Permutations = permutationsFor(alpha);
    PermutationOutcome outcome;
    FeatureMatrix paired;
    const FeatureMatrix* compared = &stored;
    if (const auto pairs = pairByPrompt(storedPrompts, freshPrompts)) {
        r.Method = IdentityMethod::Paired;
        paired = selectRows(stored, *pairs);
        compared = &paired;
        outcome = pairedSignFlipTest(stored, *pairs, fresh, r.Permutations);
    } else {
        r.Method = IdentityMethod::TwoSample;
        outcome = twoSampleTest(stored, fresh, r.Permutations);
    }
    r.ReferenceN = compared->rows;
    r.Features = outcome.featuresUsed;
    r.PValue = outcome.pValue;
    r.Passed = r.PValue > alpha;
    r.ChartedDifferences = largestDifferences(*compared, fresh, outcome.scores, kChartedDifferences);
    r.Differences.assign(r.ChartedDifferences.begin(),
                         r.ChartedDifferences.begin() +
                             static_cast<std::ptrdiff_t>(std::min(kExplainedDifferences, r.ChartedDifferences.size())));
    r.Statistic = outcome.statistic;
    r.Distribution = std::move(outcome.distribution);
    return r;
}

core::Result<IdentityTestResult> runIdentityTest(const engine::TrelkFingerprint& reference,
                                                 std::span<const interactions::AIInteraction> current, double alpha) {
    if (auto why = identityTestUnavailable(reference); !why.empty()) return core::fail(why);
    if (current.empty()) return core::fail("no current answers to test");
    const FeatureMatrix stored =
        FeatureMatrix::fromRows(reference.AnswerFeatures->Rows, engine::answerFeatureColumns().size());
    std::vector<std::string> prompts;
    prompts.reserve(current.size());
    for (const auto& rec : current) prompts.push_back(rec.Prompt);
    return testAnswerFeatures(stored, reference.TrainingPrompts, answerFeatureMatrix(current), prompts, alpha);
}

}  // namespace pemtic::verification
