#include "engine/ngram_profile.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace pemtic::engine {
namespace {

// A space sorts below every byte a token can hold, so ordering n-grams by
// their token-rank tuples is the byte order of the joined texts: the maps are
// filled in key order without ever comparing the joined strings.
using Rank = TokenRank;

// Stable LSD radix sort by the key bytes byteOf(x, 0) (least significant) to
// byteOf(x, keyBytes - 1); bytes that are the same in every key are skipped,
// which leaves few passes since token ranks are small numbers.
template <typename T, typename ByteOf>
void radixSort(std::vector<T>& v, int keyBytes, ByteOf byteOf) {
    if (v.size() < 2) return;
    std::vector<T> scratch(v.size());
    for (int b = 0; b < keyBytes; ++b) {
        std::array<std::size_t, 256> start{};
        for (const auto& x : v) ++start[byteOf(x, b)];
        if (start[byteOf(v.front(), b)] == v.size()) continue;
        std::size_t sum = 0;
        for (auto& c : start) sum += std::exchange(c, sum);
        for (const auto& x : v) scratch[start[byteOf(x, b)]++] = x;
        v.swap(scratch);
    }
}

// Runs of equal keys in sortedKeys become one entry each, keyed by the joined tokens.
template <typename Key, typename Unpack>
FloatMap toFrequencyMap(const TokenTable& t, std::span<const Key> sortedKeys, Unpack unpack) {
    FloatMap out;
    const auto total = static_cast<double>(sortedKeys.size());
    for (std::size_t i = 0; i < sortedKeys.size();) {
        std::size_t j = i + 1;
        while (j < sortedKeys.size() && sortedKeys[j] == sortedKeys[i]) ++j;
        const auto ranks = unpack(sortedKeys[i]);
        std::size_t length = ranks.size() - 1;
        for (Rank r : ranks) length += t.byRank[r].size();
        std::string key;
        key.reserve(length);
        bool first = true;
        for (Rank r : ranks) {
            if (!first) key += ' ';
            first = false;
            key += t.byRank[r];
        }
        out.emplace_hint(out.end(), std::move(key), static_cast<double>(j - i) / total);
        i = j;
    }
    return out;
}

FloatMap unigramFrequencies(const TokenTable& t) {
    FloatMap out;
    const auto total = static_cast<double>(t.ranks.size());
    for (Rank r = 0; r < t.byRank.size(); ++r)
        out.emplace_hint(out.end(), t.byRank[r], static_cast<double>(t.counts[r]) / total);
    return out;
}

FloatMap bigramFrequencies(const TokenTable& t, std::span<const std::size_t> offsets) {
    std::vector<std::uint64_t> keys;
    keys.reserve(t.ranks.size());
    for (std::size_t r = 0; r + 1 < offsets.size(); ++r)
        for (std::size_t i = offsets[r]; i + 2 <= offsets[r + 1]; ++i)
            keys.push_back(std::uint64_t{t.ranks[i]} << 32 | t.ranks[i + 1]);
    radixSort(keys, 8, [](std::uint64_t k, int b) { return static_cast<std::uint8_t>(k >> (8 * b)); });
    return toFrequencyMap(t, std::span<const std::uint64_t>(keys), [](std::uint64_t k) {
        return std::array<Rank, 2>{static_cast<Rank>(k >> 32), static_cast<Rank>(k & 0xFFFFFFFFU)};
    });
}

FloatMap trigramFrequencies(const TokenTable& t, std::span<const std::size_t> offsets) {
    using Key = std::pair<std::uint64_t, Rank>;  // first two ranks packed, third apart
    std::vector<Key> keys;
    keys.reserve(t.ranks.size());
    for (std::size_t r = 0; r + 1 < offsets.size(); ++r)
        for (std::size_t i = offsets[r]; i + 3 <= offsets[r + 1]; ++i)
            keys.emplace_back(std::uint64_t{t.ranks[i]} << 32 | t.ranks[i + 1], t.ranks[i + 2]);
    radixSort(keys, 12, [](const Key& k, int b) {
        return static_cast<std::uint8_t>(b < 4 ? k.second >> (8 * b) : k.first >> (8 * (b - 4)));
    });
    return toFrequencyMap(t, std::span<const Key>(keys), [](const Key& k) {
        return std::array<Rank, 3>{static_cast<Rank>(k.first >> 32), static_cast<Rank>(k.first & 0xFFFFFFFFU),
                                   k.second};
    });
}

}  // namespace

NgramProfile ngramFrequencies(const TokenTable& table, std::span<const std::size_t> offsets) {
    return {unigramFrequencies(table), bigramFrequencies(table, offsets), trigramFrequencies(table, offsets)};
}

}  // namespace pemtic::engine
