#pragma once
// The word tokens of a sample, each replaced by its rank among the distinct
// tokens in byte order, with the occurrences of each. Per-token measures are
// then computed once per distinct token, and n-grams are sorted as numbers.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace pemtic::engine {

using TokenRank = std::uint32_t;

struct TokenTable {
    std::vector<std::string_view> byRank;  // distinct tokens in ascending byte order
    std::vector<std::int64_t> counts;      // occurrences of each distinct token
    std::vector<TokenRank> ranks;          // the rank of every token, in input order
};

TokenTable buildTokenTable(std::span<const std::string_view> tokens);

}  // namespace pemtic::engine
