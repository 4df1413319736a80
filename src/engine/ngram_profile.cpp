#include "engine/ngram_profile.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <tuple>
#include <utility>
#include <vector>

namespace pemtic::engine {
namespace {

// A space sorts below every byte a token can hold, so ordering n-grams by
// their token-rank tuples is the byte order of the joined texts: the maps are
// filled in key order straight from the sorted tuples.
using Rank = TokenRank;

constexpr unsigned kDigitBits = 11;

// Digits of kDigitBits bits needed for a number of the given bits.
unsigned digitsFor(unsigned bits) { return (bits + kDigitBits - 1) / kDigitBits; }

unsigned digitOf(std::uint64_t x, unsigned d) {
    return static_cast<unsigned>(x >> (kDigitBits * d)) & ((1U << kDigitBits) - 1);
}

// Stable LSD radix sort by the digits digit(x, 0) (least significant) to
// digit(x, digits - 1). One pass counts every digit; a digit that is the same
// in every key is skipped. Token ranks are small numbers, so a few passes do.
template <typename T, typename Digit>
void radixSort(std::vector<T>& v, unsigned digits, Digit digit) {
    if (v.size() < 2 || digits == 0) return;
    std::vector<std::array<std::size_t, 1U << kDigitBits>> start(digits);
    for (const auto& x : v)
        for (unsigned d = 0; d < digits; ++d) ++start[d][digit(x, d)];
    std::vector<T> scratch(v.size());
    for (unsigned d = 0; d < digits; ++d) {
        auto& next = start[d];
        if (next[digit(v.front(), d)] == v.size()) continue;
        std::size_t sum = 0;
        for (auto& c : next) sum += std::exchange(c, sum);
        for (const auto& x : v) scratch[next[digit(x, d)]++] = x;
        v.swap(scratch);
    }
}

// Runs of equal keys in sortedKeys become one entry each, keyed by the joined tokens.
template <typename Key, typename Unpack>
NgramMap toFrequencyMap(const TokenTable& t, std::span<const Key> sortedKeys, Unpack unpack) {
    // One pass to size the map, one to fill it.
    std::size_t entries = 0, keyBytes = 0;
    for (std::size_t i = 0; i < sortedKeys.size(); ++i) {
        if (i > 0 && sortedKeys[i] == sortedKeys[i - 1]) continue;
        const auto ranks = unpack(sortedKeys[i]);
        ++entries;
        keyBytes += ranks.size() - 1;
        for (Rank r : ranks) keyBytes += t.byRank[r].size();
    }
    NgramMap out;
    out.reserve(entries, keyBytes);
    const auto total = static_cast<double>(sortedKeys.size());
    for (std::size_t i = 0; i < sortedKeys.size();) {
        std::size_t j = i + 1;
        while (j < sortedKeys.size() && sortedKeys[j] == sortedKeys[i]) ++j;
        const auto ranks = unpack(sortedKeys[i]);
        std::array<std::string_view, std::tuple_size_v<decltype(ranks)>> parts;
        for (std::size_t k = 0; k < ranks.size(); ++k) parts[k] = t.byRank[ranks[k]];
        out.appendJoinedInOrder(parts, static_cast<double>(j - i) / total);
        i = j;
    }
    return out;
}

NgramMap unigramFrequencies(const TokenTable& t) {
    std::size_t keyBytes = 0;
    for (auto tok : t.byRank) keyBytes += tok.size();
    NgramMap out;
    out.reserve(t.byRank.size(), keyBytes);
    const auto total = static_cast<double>(t.ranks.size());
    for (Rank r = 0; r < t.byRank.size(); ++r) out.append(t.byRank[r], static_cast<double>(t.counts[r]) / total);
    return out;
}

// Bits that hold every rank of the table.
unsigned rankBits(const TokenTable& t) { return static_cast<unsigned>(std::bit_width(t.byRank.size())); }

NgramMap bigramFrequencies(const TokenTable& t, std::span<const std::size_t> offsets) {
    // Both ranks packed in one number, the first above the second.
    const unsigned bits = rankBits(t);
    std::vector<std::uint64_t> keys;
    keys.reserve(t.ranks.size());
    for (std::size_t r = 0; r + 1 < offsets.size(); ++r)
        for (std::size_t i = offsets[r]; i + 2 <= offsets[r + 1]; ++i)
            keys.push_back(std::uint64_t{t.ranks[i]} << bits | t.ranks[i + 1]);
    radixSort(keys, digitsFor(2 * bits), [](std::uint64_t k, unsigned d) { return digitOf(k, d); });
    const std::uint64_t low = (std::uint64_t{1} << bits) - 1;
    return toFrequencyMap(t, std::span<const std::uint64_t>(keys), [&](std::uint64_t k) {
        return std::array<Rank, 2>{static_cast<Rank>(k >> bits), static_cast<Rank>(k & low)};
    });
}

NgramMap trigramFrequencies(const TokenTable& t, std::span<const std::size_t> offsets) {
    using Key = std::pair<std::uint64_t, Rank>;  // first two ranks packed as for bigrams, third apart
    const unsigned bits = rankBits(t);
    std::vector<Key> keys;
    keys.reserve(t.ranks.size());
    for (std::size_t r = 0; r + 1 < offsets.size(); ++r)
        for (std::size_t i = offsets[r]; i + 3 <= offsets[r + 1]; ++i)
            keys.emplace_back(std::uint64_t{t.ranks[i]} << bits | t.ranks[i + 1], t.ranks[i + 2]);
    const unsigned thirdDigits = digitsFor(bits);
    radixSort(keys, thirdDigits + digitsFor(2 * bits), [&](const Key& k, unsigned d) {
        return d < thirdDigits ? digitOf(k.second, d) : digitOf(k.first, d - thirdDigits);
    });
    const std::uint64_t low = (std::uint64_t{1} << bits) - 1;
    return toFrequencyMap(t, std::span<const Key>(keys), [&](const Key& k) {
        return std::array<Rank, 3>{static_cast<Rank>(k.first >> bits), static_cast<Rank>(k.first & low), k.second};
    });
}

}  // namespace

NgramProfile ngramFrequencies(const TokenTable& table, std::span<const std::size_t> offsets) {
    return {unigramFrequencies(table), bigramFrequencies(table, offsets), trigramFrequencies(table, offsets)};
}

}  // namespace pemtic::engine
