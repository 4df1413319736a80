// The two permutation tests of the identity test and their random stream.

#include <bit>
#include <cmath>

#include "verification/identity_test.hpp"

namespace pemtic::verification {
namespace {

// xoshiro256**: fast, well distributed, and the same stream on every platform,
// so the same inputs always give the same p-value.
class RandomStream {
public:
    explicit RandomStream(std::uint64_t seed) {
        for (auto& word : state_) {
            seed += 0x9E3779B97F4A7C15ULL;  // splitmix64 spreads one seed over the state
            std::uint64_t z = seed;
            z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
            z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
            word = z ^ (z >> 31);
        }
    }

    std::uint64_t next() {
        const std::uint64_t result = std::rotl(state_[1] * 5, 7) * 9;
        const std::uint64_t t = state_[1] << 17;
        state_[2] ^= state_[0];
        state_[3] ^= state_[1];
        state_[1] ^= state_[2];
        state_[0] ^= state_[3];
        state_[2] ^= t;
        state_[3] = std::rotl(state_[3], 45);
        return result;
    }

    // Uniform in [0, bound) for 0 < bound < 2^32, without modulo bias (Lemire's method).
    std::uint32_t below(std::uint32_t bound) {
        std::uint64_t m = (next() >> 32) * bound;
        auto low = static_cast<std::uint32_t>(m);
        if (low < bound) {
            const std::uint32_t threshold = (0U - bound) % bound;
            while (low < threshold) {
                m = (next() >> 32) * bound;
                low = static_cast<std::uint32_t>(m);
            }
        }
        return static_cast<std::uint32_t>(m >> 32);
    }

private:
    std::uint64_t state_[4];
};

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
// count as ties: the same value summed in another order may differ in its
// last bits, and a tie must count against the model, never for it.
bool atLeast(double permuted, double observed) { return permuted >= observed - 1e-10 * observed; }

double pValueOf(std::size_t atLeastObserved, std::size_t permutations) {
    return static_cast<double>(atLeastObserved + 1) / static_cast<double>(permutations + 1);
}

double sumOfSquares(const std::vector<double>& v) {
    double sum = 0;
    for (double x : v) sum += x * x;
    return sum;
}

// sum_j (sum_i s_i a_ij)^2 for signs s over the rows of a (n x k, row-major):
// through the n x n Gram matrix when it is the smaller piece of work, else directly.
class SignedSumSquares {
public:
    SignedSumSquares(std::vector<double> a, std::size_t n, std::size_t k) : n_(n), k_(k) {
        if (n_ <= k_) {
            gram_.assign(n_ * n_, 0);
            for (std::size_t i = 0; i < n_; ++i)
                for (std::size_t j = i; j < n_; ++j) {
                    double dot = 0;
                    for (std::size_t c = 0; c < k_; ++c) dot += a[i * k_ + c] * a[j * k_ + c];
                    gram_[i * n_ + j] = dot;
                    gram_[j * n_ + i] = dot;
                }
        } else {
            a_ = std::move(a);
            acc_.assign(k_, 0);
        }
    }

    double operator()(const std::vector<double>& signs) {
        if (!gram_.empty()) {
            double total = 0;
            for (std::size_t i = 0; i < n_; ++i) {
                const double* row = &gram_[i * n_];
                double u = 0;
                for (std::size_t j = 0; j < n_; ++j) u += row[j] * signs[j];
                total += signs[i] * u;
            }
            return total;
        }
        std::fill(acc_.begin(), acc_.end(), 0.0);
        for (std::size_t i = 0; i < n_; ++i) {
            const double* row = &a_[i * k_];
            const double s = signs[i];
            for (std::size_t c = 0; c < k_; ++c) acc_[c] += s * row[c];
        }
        return sumOfSquares(acc_);
    }

private:
    std::size_t n_, k_;
    std::vector<double> gram_;
    std::vector<double> a_;
    std::vector<double> acc_;
};

// Exact comparison: a computed variance of equal values need not come out as 0.
bool isConstantColumn(const FeatureMatrix& a, const FeatureMatrix& b, std::size_t c) {
    const double first = a.at(0, c);
    for (std::size_t r = 0; r < a.rows; ++r)
        if (a.at(r, c) != first) return false;
    for (std::size_t r = 0; r < b.rows; ++r)
        if (b.at(r, c) != first) return false;
    return true;
}

}  // namespace

FeatureMatrix FeatureMatrix::fromRows(const std::vector<std::vector<double>>& rows, std::size_t cols) {
    FeatureMatrix m;
    m.rows = rows.size();
    m.cols = cols;
    m.values.reserve(m.rows * cols);
    for (const auto& row : rows) {
        for (std::size_t c = 0; c < cols; ++c) m.values.push_back(c < row.size() ? row[c] : 0.0);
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

PermutationOutcome pairedSignFlipTest(const FeatureMatrix& reference, const FeatureMatrix& current,
                                      std::size_t permutations) {
    const std::size_t n = current.rows, d = current.cols;
    PermutationOutcome out;
    out.permutations = permutations;
    out.scores.assign(d, 0);

    // Differences, studentised by their root sum of squares (which no sign flip
    // changes); a column whose differences are all zero carries nothing.
    std::vector<std::size_t> kept;
    std::vector<double> scale;
    for (std::size_t c = 0; c < d; ++c) {
        double q = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const double diff = current.at(i, c) - reference.at(i, c);
            q += diff * diff;
        }
        if (q > 0) {
            kept.push_back(c);
            scale.push_back(1 / std::sqrt(q));
        }
    }
    out.featuresUsed = kept.size();
    if (kept.empty() || n == 0) return out;

    const std::size_t k = kept.size();
    std::vector<double> a(n * k);
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < k; ++j)
            a[i * k + j] = (current.at(i, kept[j]) - reference.at(i, kept[j])) * scale[j];
    for (std::size_t j = 0; j < k; ++j) {
        double t = 0;
        for (std::size_t i = 0; i < n; ++i) t += a[i * k + j];
        out.scores[kept[j]] = t;
    }

    SignedSumSquares statistic(std::move(a), n, k);
    std::vector<double> signs(n, 1.0);
    out.statistic = statistic(signs);
    RandomStream rng(seedFrom("paired", reference, current));
    std::size_t atLeastObserved = 0;
    for (std::size_t p = 0; p < permutations; ++p) {
        std::uint64_t bits = 0;
        for (std::size_t i = 0; i < n; ++i) {
            if (i % 64 == 0) bits = rng.next();
            signs[i] = (bits & 1) != 0 ? 1.0 : -1.0;
            bits >>= 1;
        }
        if (atLeast(statistic(signs), out.statistic)) ++atLeastObserved;
    }
    out.pValue = pValueOf(atLeastObserved, permutations);
    return out;
}

PermutationOutcome twoSampleTest(const FeatureMatrix& reference, const FeatureMatrix& current,
                                 std::size_t permutations) {
    const std::size_t nRef = reference.rows, nCur = current.rows, total = nRef + nCur, d = current.cols;
    PermutationOutcome out;
    out.permutations = permutations;
    out.scores.assign(d, 0);
    if (nRef == 0 || nCur == 0) return out;

    // Every kept column standardised over all rows; no relabelling changes that scale.
    std::vector<std::size_t> kept;
    for (std::size_t c = 0; c < d; ++c)
        if (!isConstantColumn(reference, current, c)) kept.push_back(c);
    out.featuresUsed = kept.size();
    if (kept.empty()) return out;
    const std::size_t k = kept.size();
    std::vector<double> z(total * k);
    const auto valueAt = [&](std::size_t r, std::size_t c) {
        return r < nRef ? reference.at(r, c) : current.at(r - nRef, c);
    };
    for (std::size_t j = 0; j < k; ++j) {
        double mean = 0;
        for (std::size_t r = 0; r < total; ++r) mean += valueAt(r, kept[j]);
        mean /= static_cast<double>(total);
        double sq = 0;
        for (std::size_t r = 0; r < total; ++r) {
            const double dev = valueAt(r, kept[j]) - mean;
            sq += dev * dev;
        }
        const double inv = 1 / std::sqrt(sq / static_cast<double>(total));
        for (std::size_t r = 0; r < total; ++r) z[r * k + j] = (valueAt(r, kept[j]) - mean) * inv;
    }

    // The statistic is the squared length of the summed rows of one group; the
    // two groups' sums cancel, so the smaller group serves for both.
    const bool currentIsSmaller = nCur <= nRef;
    const std::size_t group = currentIsSmaller ? nCur : nRef;
    std::vector<double> acc(k);
    const auto groupStatistic = [&](const std::vector<std::uint32_t>& rows) {
        std::fill(acc.begin(), acc.end(), 0.0);
        for (std::size_t i = 0; i < group; ++i) {
            const double* row = &z[rows[i] * k];
            for (std::size_t j = 0; j < k; ++j) acc[j] += row[j];
        }
        return sumOfSquares(acc);
    };

    std::vector<std::uint32_t> rows(total);
    for (std::size_t r = 0; r < total; ++r)
        rows[r] = static_cast<std::uint32_t>(currentIsSmaller ? (r + nRef) % total : r);
    out.statistic = groupStatistic(rows);
    // t value per column: the current rows' standardised sum over sqrt(nCur nRef / total).
    const double tScale =
        1 / std::sqrt(static_cast<double>(nCur) * static_cast<double>(nRef) / static_cast<double>(total));
    for (std::size_t j = 0; j < k; ++j) {
        double sum = 0;
        for (std::size_t r = nRef; r < total; ++r) sum += z[r * k + j];
        out.scores[kept[j]] = sum * tScale;
    }

    // A partial Fisher-Yates shuffle puts a uniformly drawn group in front; it
    // may start from whatever order the previous draw left.
    RandomStream rng(seedFrom("two-sample", reference, current));
    std::size_t atLeastObserved = 0;
    const auto totalRows = static_cast<std::uint32_t>(total);
    for (std::size_t p = 0; p < permutations; ++p) {
        for (std::uint32_t i = 0; i < group; ++i) std::swap(rows[i], rows[i + rng.below(totalRows - i)]);
        if (atLeast(groupStatistic(rows), out.statistic)) ++atLeastObserved;
    }
    out.pValue = pValueOf(atLeastObserved, permutations);
    return out;
}

}  // namespace pemtic::verification
