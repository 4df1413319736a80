#pragma once
// The word tokens of a sample, each replaced by its rank among the distinct
// tokens in byte order, with the occurrences of each. Per-token measures are
// then computed once per distinct token, and n-grams are sorted as numbers.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace pemtic::engine {

using TokenRank = std::uint32_t;

// FNV-1a: tokens are short, so a byte loop is as quick as anything larger.
inline std::uint32_t tokenHash(std::string_view s) {
    std::uint32_t h = 2166136261U;
    for (char c : s) h = (h ^ static_cast<unsigned char>(c)) * 16777619U;
    return h;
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
