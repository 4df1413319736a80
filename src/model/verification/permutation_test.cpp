// The two permutation tests of the identity test.

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <utility>

#include "model/verification/identity_test.hpp"
#include "model/verification/random_stream.hpp"
#include "model/verification/row_sums.hpp"

namespace pemtic::verification {
namespace {

// FNV-1a over the method, the shapes and the bit patterns of every value.
std::uint64_t seedFrom(std::string_view method, const FeatureMatrix& reference, const FeatureMatrix& current) {
    std::uint64_t h = 0xCBF29CE484222325ULL;
    const auto byte = [&](unsigned char b) {
        h ^= b;
        h *= 0x100000001B3ULL;
    };
    const auto word = [&](std::uint64_t v) {
        for (int i = 0; i < 8; ++i) byte(static_cast<unsigned char>(v >> (8 * i)));
    };
    for (char c : method) byte(static_cast<unsigned char>(c));
    for (const FeatureMatrix* m : {&reference, &current}) {
        word(m->rows);
        word(m->cols);
        for (double v : m->values) word(std::bit_cast<std::uint64_t>(v));
    }
    return h;
}

// Permuted statistics within this relative distance below the observed one
// count as ties: the same value summed in float in another order may differ in
// its last bits, and a tie must count against the model, never for it.
constexpr double kTies = 1e-5;

bool atLeast(double permuted, double observed) { return permuted >= observed - kTies * observed; }

double pValueOf(std::size_t atLeastObserved, std::size_t permutations) {
    return static_cast<double>(atLeastObserved + 1) / static_cast<double>(permutations + 1);
}

double sumOfSquares(const std::vector<float>& v) {
    double sum = 0;
    for (float x : v) sum += static_cast<double>(x) * static_cast<double>(x);
    return sum;
}

// |o + sum_i s_i w_i|^2 for signs s over the n rows w_i of w (n x k) and a
// fixed offset o. With the n x n Gram matrix G of those rows it is
// s'Gs + 2 (w o).s + |o|^2, n^2 work per draw instead of n k; whichever is
// smaller is used.
class SignedSumSquares {
public:
    SignedSumSquares(const std::vector<double>& w, std::size_t n, std::size_t k, std::vector<double> offset = {})
        : viaGram_(n <= k), rows_(n, viaGram_ ? n : k), offset_(std::move(offset)) {
        if (offset_.empty()) offset_.assign(k, 0.0);
        if (viaGram_) {
            for (std::size_t i = 0; i < n; ++i)
                for (std::size_t j = i; j < n; ++j) {
                    double dot = 0;
                    for (std::size_t c = 0; c < k; ++c) dot += w[i * k + c] * w[j * k + c];
                    rows_.at(i, j) = rows_.at(j, i) = static_cast<float>(dot);
                }
            linear_.assign(n, 0.0);
            for (std::size_t i = 0; i < n; ++i)
                for (std::size_t c = 0; c < k; ++c) linear_[i] += 2 * w[i * k + c] * offset_[c];
            for (double o : offset_) constant_ += o * o;
        } else {
            for (std::size_t i = 0; i < n; ++i)
                for (std::size_t c = 0; c < k; ++c) rows_.at(i, c) = static_cast<float>(w[i * k + c]);
        }
    }

    double operator()(const std::vector<float>& signs) {
        rows_.weightedSum(
            signs.size(), [](std::size_t i) { return i; }, [&](std::size_t i) { return signs[i]; }, sums_);
        if (!viaGram_) {
            double total = 0;
            for (std::size_t c = 0; c < offset_.size(); ++c) {
                const double v = static_cast<double>(sums_[c]) + offset_[c];
                total += v * v;
            }
            return total;
        }
        double total = constant_;  // sums_ is G s; the statistic is s . G s + linear . s + constant
        for (std::size_t i = 0; i < signs.size(); ++i)
            total += static_cast<double>(signs[i]) * (static_cast<double>(sums_[i]) + linear_[i]);
        return total;
    }

private:
    bool viaGram_;
    PaddedRows rows_;  // the Gram matrix, or w itself
    std::vector<double> offset_;
    std::vector<double> linear_;
    double constant_ = 0;
    std::vector<float> sums_;
};

// Values with the positions they came from; sorted by value, a contiguous
// array of them sorts several times faster than positions compared through
// the values.
using Keyed = std::vector<std::pair<double, std::uint32_t>>;

// Mid-ranks (1-based, ties sharing the mean of their ranks) of the keyed
// values, written to their positions in out.
void midRanksOf(Keyed& keyed, std::vector<double>& out) {
    std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (std::size_t begin = 0; begin < keyed.size();) {
        std::size_t end = begin + 1;
        while (end < keyed.size() && keyed[end].first == keyed[begin].first) ++end;
        const double rank = 0.5 * static_cast<double>(begin + 1 + end);
        for (std::size_t k = begin; k < end; ++k) out[keyed[k].second] = rank;
        begin = end;
    }
}

// Exact comparison: a computed variance of equal values need not come out as 0.
bool isConstantColumn(const FeatureMatrix& a, const FeatureMatrix& b, std::size_t c) {
    const double first = a.at(0, c);
    for (std::size_t r = 0; r < a.rows; ++r)
        if (a.at(r, c) != first) return false;
    for (std::size_t r = 0; r < b.rows; ++r)
        if (b.at(r, c) != first) return false;
    return true;
}

// Equal-width bins from the smallest to the largest value.
StatisticHistogram binned(const std::vector<float>& values) {
    StatisticHistogram h;
    if (values.empty()) return h;
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    h.Low = *low;
    h.High = *high > *low ? static_cast<double>(*high) : h.Low + 1;
    h.Counts.assign(kStatisticBins, 0);
    const double scale = static_cast<double>(kStatisticBins) / (h.High - h.Low);
    for (float v : values) {
        const auto bin = static_cast<std::size_t>((static_cast<double>(v) - h.Low) * scale);
        ++h.Counts[std::min(bin, kStatisticBins - 1)];
    }
    return h;
}

}  // namespace

FeatureMatrix FeatureMatrix::fromRows(const std::vector<std::vector<double>>& rows, std::size_t cols) {
    FeatureMatrix m;
    m.rows = rows.size();
    m.cols = cols;
    m.values.reserve(m.rows * cols);
    for (const auto& row : rows) {
        const std::size_t have = std::min(row.size(), cols);
        m.values.insert(m.values.end(), row.begin(), row.begin() + static_cast<std::ptrdiff_t>(have));
        m.values.resize(m.values.size() + (cols - have), 0.0);
    }
    return m;
}

std::size_t permutationsFor(double alpha) {
    constexpr std::size_t kMinimum = 9'999, kMaximum = 999'999;
    if (!(alpha > 0)) return kMaximum;
    const double wanted = std::ceil(100 / alpha) - 1;
    if (wanted <= static_cast<double>(kMinimum)) return kMinimum;
    if (wanted >= static_cast<double>(kMaximum)) return kMaximum;
    return static_cast<std::size_t>(wanted);
}

PermutationOutcome pairedSignFlipTest(const FeatureMatrix& stored, std::span<const std::size_t> pairs,
                                      const FeatureMatrix& current, std::size_t permutations) {
    const std::size_t n = current.rows, d = current.cols, nStored = stored.rows, total = nStored + n;
    PermutationOutcome out;
    out.permutations = permutations;
    out.scores.assign(d, 0);
    const auto partner = [&](std::size_t i, std::size_t c) { return stored.at(pairs[i], c); };

    // Each column's differences become signed ranks: the rank of |d| among the
    // column's non-zero differences, with the sign of d. Rates of short answers
    // have long tails, and one answer's extreme value would otherwise outweigh
    // the rest. No sign flip changes |d|, so the ranks are fixed under the
    // flips; a column whose differences are all zero carries nothing.
    std::vector<std::size_t> kept;
    std::vector<double> signedRanks;  // n per kept column
    std::vector<double> ranks(std::max(n, total));
    Keyed keyed;
    for (std::size_t c = 0; c < d; ++c) {
        keyed.clear();
        for (std::size_t i = 0; i < n; ++i) {
            const double magnitude = std::abs(current.at(i, c) - partner(i, c));
            if (magnitude > 0) keyed.emplace_back(magnitude, static_cast<std::uint32_t>(i));
        }
        if (keyed.empty()) continue;
        kept.push_back(c);
        std::fill(ranks.begin(), ranks.end(), 0.0);
        midRanksOf(keyed, ranks);
        for (std::size_t i = 0; i < n; ++i)
            signedRanks.push_back(current.at(i, c) < partner(i, c) ? -ranks[i] : ranks[i]);
    }
    // The pooled sum takes every column that varies over all the answers; a
    // column with a non-zero difference is among them, so these are the
    // features compared. When every answer equals its partner in every column
    // (a model replaying its stored answers), no flip changes anything: p = 1.
    std::vector<std::size_t> pooledKept;
    if (nStored > 0 && n > 0)
        for (std::size_t c = 0; c < d; ++c)
            if (!isConstantColumn(stored, current, c)) pooledKept.push_back(c);
    out.featuresUsed = pooledKept.size();
    if (kept.empty() || n == 0) return out;

    // The paired sum: studentised by the root sum of squares, which no sign
    // flip changes either, so its mean over all flips is the number of
    // columns. Both sums enter divided by their means over all flips.
    const std::size_t k = kept.size();
    const std::size_t k2 = pooledKept.size();
    const std::size_t width = k + k2;
    std::vector<double> w(n * width);
    const double pairedScale = 1 / std::sqrt(static_cast<double>(k));
    for (std::size_t j = 0; j < k; ++j) {
        double q = 0;
        for (std::size_t i = 0; i < n; ++i) q += signedRanks[j * n + i] * signedRanks[j * n + i];
        const double scale = 1 / std::sqrt(q);
        double t = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const double a = signedRanks[j * n + i] * scale;
            w[i * width + j] = a * pairedScale;
            t += a;
        }
        out.scores[kept[j]] = t;
    }

    // The pooled sum: every column's mid-ranks over all stored and current
    // rows, standardised. A flip swaps a current row with its partner, so the
    // rows labelled current sum to b + sum_i s_i (z_current - z_partner) / 2,
    // with b = sum_i (z_current + z_partner) / 2 the same for every flip; its
    // mean over all flips is |b|^2 + sum_i |(z_current - z_partner) / 2|^2.
    std::vector<double> offset(width, 0.0);
    if (k2 > 0) {
        std::vector<double> half(n * k2);
        std::vector<double> b(k2, 0.0);
        keyed.resize(total);
        for (std::size_t j = 0; j < k2; ++j) {
            const std::size_t c = pooledKept[j];
            for (std::size_t r = 0; r < total; ++r)
                keyed[r] = {r < nStored ? stored.at(r, c) : current.at(r - nStored, c), static_cast<std::uint32_t>(r)};
            midRanksOf(keyed, ranks);
            const double mean = 0.5 * static_cast<double>(total + 1);
            double sq = 0;
            for (std::size_t r = 0; r < total; ++r) sq += (ranks[r] - mean) * (ranks[r] - mean);
            const double inv = 1 / std::sqrt(sq / static_cast<double>(total));
            for (std::size_t i = 0; i < n; ++i) {
                const double zCurrent = (ranks[nStored + i] - mean) * inv, zPartner = (ranks[pairs[i]] - mean) * inv;
                half[i * k2 + j] = (zCurrent - zPartner) / 2;
                b[j] += (zCurrent + zPartner) / 2;
            }
        }
        double flipMean = 0;
        for (double v : b) flipMean += v * v;
        for (double v : half) flipMean += v * v;
        if (flipMean > 0) {
            const double pooledScale = 1 / std::sqrt(flipMean);
            for (std::size_t i = 0; i < n; ++i)
                for (std::size_t j = 0; j < k2; ++j) w[i * width + k + j] = half[i * k2 + j] * pooledScale;
            for (std::size_t j = 0; j < k2; ++j) offset[k + j] = b[j] * pooledScale;
        }
    }

    SignedSumSquares statistic(w, n, width, std::move(offset));
    std::vector<float> signs(n, 1.0F);
    out.statistic = statistic(signs);
    FeatureMatrix partners;
    partners.rows = n;
    partners.cols = d;
    partners.values.reserve(n * d);
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t c = 0; c < d; ++c) partners.values.push_back(partner(i, c));
    RandomStream rng(seedFrom("paired", partners, current));
    std::size_t atLeastObserved = 0;
    std::vector<float> permuted;
    permuted.reserve(permutations);
    for (std::size_t p = 0; p < permutations; ++p) {
        std::uint64_t bits = 0;
        for (std::size_t i = 0; i < n; ++i) {
            if (i % 64 == 0) bits = rng.next();
            signs[i] = (bits & 1) != 0 ? 1.0F : -1.0F;
            bits >>= 1;
        }
        const double drawn = statistic(signs);
        permuted.push_back(static_cast<float>(drawn));
        if (atLeast(drawn, out.statistic)) ++atLeastObserved;
    }
    out.pValue = pValueOf(atLeastObserved, permutations);
    out.distribution = binned(permuted);
    return out;
}

PermutationOutcome pairedSignFlipTest(const FeatureMatrix& reference, const FeatureMatrix& current,
                                      std::size_t permutations) {
    std::vector<std::size_t> pairs(reference.rows);
    for (std::size_t i = 0; i < pairs.size(); ++i) pairs[i] = i;
    return pairedSignFlipTest(reference, pairs, current, permutations);
}

PermutationOutcome twoSampleTest(const FeatureMatrix& reference, const FeatureMatrix& current,
                                 std::size_t permutations) {
    const std::size_t nRef = reference.rows, nCur = current.rows, total = nRef + nCur, d = current.cols;
    PermutationOutcome out;
    out.permutations = permutations;
    out.scores.assign(d, 0);
    if (nRef == 0 || nCur == 0) return out;

    // Every kept column replaced by its mid-ranks over all rows (reference rows
    // first), for the long tails as in the paired test, then standardised; no
    // relabelling changes the ranks or that scale.
    std::vector<std::size_t> kept;
    for (std::size_t c = 0; c < d; ++c)
        if (!isConstantColumn(reference, current, c)) kept.push_back(c);
    out.featuresUsed = kept.size();
    if (kept.empty()) return out;
    PaddedRows z(total, kept.size());
    std::vector<double> ranks(total);
    Keyed keyed(total);
    // t value per column: the current rows' standardised sum over sqrt(nCur nRef / total).
    const double tScale =
        1 / std::sqrt(static_cast<double>(nCur) * static_cast<double>(nRef) / static_cast<double>(total));
    for (std::size_t j = 0; j < kept.size(); ++j) {
        for (std::size_t r = 0; r < total; ++r)
            keyed[r] = {r < nRef ? reference.at(r, kept[j]) : current.at(r - nRef, kept[j]),
                        static_cast<std::uint32_t>(r)};
        midRanksOf(keyed, ranks);
        const double mean = 0.5 * static_cast<double>(total + 1);
        double sq = 0;
        for (std::size_t r = 0; r < total; ++r) sq += (ranks[r] - mean) * (ranks[r] - mean);
        const double inv = 1 / std::sqrt(sq / static_cast<double>(total));
        double currentSum = 0;
        for (std::size_t r = 0; r < total; ++r) {
            const double standardised = (ranks[r] - mean) * inv;
            z.at(r, j) = static_cast<float>(standardised);
            if (r >= nRef) currentSum += standardised;
        }
        out.scores[kept[j]] = currentSum * tScale;
    }

    // The statistic is the squared length of the summed rows of one group; the
    // two groups' sums cancel, so the smaller group serves for both.
    const bool currentIsSmaller = nCur <= nRef;
    const std::size_t group = currentIsSmaller ? nCur : nRef;
    std::vector<std::uint32_t> rows(total);
    for (std::size_t r = 0; r < total; ++r)
        rows[r] = static_cast<std::uint32_t>(currentIsSmaller ? (r + nRef) % total : r);
    std::vector<float> sums;
    const auto groupStatistic = [&] {
        z.weightedSum(
            group, [&](std::size_t i) { return rows[i]; }, [](std::size_t) { return 1.0F; }, sums);
        return sumOfSquares(sums);
    };
    out.statistic = groupStatistic();

    if (permutations == 0) return out;  // the statistic alone, as ranking candidates asks: no draws to seed

    // A partial Fisher-Yates shuffle puts a uniformly drawn group in front; it
    // may start from whatever order the previous draw left.
    RandomStream rng(seedFrom("two-sample", reference, current));
    std::size_t atLeastObserved = 0;
    const auto totalRows = static_cast<std::uint32_t>(total);
    std::vector<float> permuted;
    permuted.reserve(permutations);
    for (std::size_t p = 0; p < permutations; ++p) {
        for (std::uint32_t i = 0; i < group; ++i) std::swap(rows[i], rows[i + rng.below(totalRows - i)]);
        const double drawn = groupStatistic();
        permuted.push_back(static_cast<float>(drawn));
        if (atLeast(drawn, out.statistic)) ++atLeastObserved;
    }
    out.pValue = pValueOf(atLeastObserved, permutations);
    out.distribution = binned(permuted);
    return out;
}

}  // namespace pemtic::verification
