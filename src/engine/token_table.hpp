#pragma once
// The word tokens of a sample, each replaced by its rank among the distinct
// tokens in byte order, with the occurrences of each. Per-token measures are
// then computed once per distinct token, and n-grams are sorted as numbers.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace pemtic::engine {

using TokenRank = std::uint32_t;

// A hash for open addressing over tokens, eight bytes a step: the bytes read
// as numbers (the last step overlapping the one before, or four-byte and
// single-byte reads below eight bytes), each folded in by a multiply. Every
// byte counts, so tokens made alike on purpose still spread.
inline std::uint32_t tokenHash(std::string_view s) {
    constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15ULL;
    const char* p = s.data();
    const std::size_t n = s.size();
    const auto load = [&]<typename Word>(std::size_t at, Word) {
        Word w;
        std::memcpy(&w, p + at, sizeof w);
        return std::uint64_t{w};
    };
    std::uint64_t h = n * kMultiplier;
    const auto fold = [&](std::uint64_t word) { h = (h ^ word) * kMultiplier; };
    if (n >= 8) {
        for (std::size_t at = 0; at + 8 < n; at += 8) fold(load(at, std::uint64_t{}));
        fold(load(n - 8, std::uint64_t{}));
    } else if (n >= 4) {
        fold(load(0, std::uint32_t{}) << 32 | load(n - 4, std::uint32_t{}));
    } else if (n > 0) {
        fold(std::uint64_t{static_cast<unsigned char>(p[0])} << 16 |
             std::uint64_t{static_cast<unsigned char>(p[n / 2])} << 8 | static_cast<unsigned char>(p[n - 1]));
    }
    return static_cast<std::uint32_t>(h >> 32);
}

struct TokenTable {
    std::vector<std::string_view> byRank;  // distinct tokens in ascending byte order
    std::vector<std::int64_t> counts;      // occurrences of each distinct token
    std::vector<TokenRank> ranks;          // the rank of every token, in input order
};

// Takes the tokens one by one, keeping a number per distinct token rather
// than the token itself; the views must outlive the finished table.
class TokenTableBuilder {
public:
    explicit TokenTableBuilder(std::size_t expectedTokens = 0) { ids_.reserve(expectedTokens); }
    void add(std::string_view token);
    [[nodiscard]] std::size_t size() const { return ids_.size(); }
    [[nodiscard]] TokenTable finish() &&;

private:
    void grow();

    std::vector<std::string_view> distinct_;  // in order of first appearance; the id is the index
    std::vector<std::uint32_t> ids_;          // the id of every token added
    // Open addressing: id + 1 of the token hashed there, 0 for a free slot.
    std::vector<std::uint32_t> slots_ = std::vector<std::uint32_t>(1024);
};

}  // namespace pemtic::engine
