#pragma once
// The per-response texts, word tokens and counts that several analyses share,
// so each response is normalised, lower-cased and tokenised once.

#include <cstddef>
#include <deque>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/token_table.hpp"
#include "interactions/interaction.hpp"

namespace pemtic::engine {

struct PreparedSample {
    std::span<const interactions::AIInteraction> interactions;
    std::vector<std::size_t> normLengths;  // byte length of normSpace of each response
    // A deque keeps the texts in place, so the token views below stay valid.
    std::deque<std::string> lowers;               // lower-case of normSpace of each response
    std::vector<std::string_view> tokens;         // word tokens of all lowers, in order
    std::vector<std::size_t> tokenOffsets;        // response i owns tokens[off[i], off[i+1])
    TokenTable table;                             // the same tokens, ranked and counted
    std::vector<std::size_t> rawWordCounts;       // word tokens of each raw response
    std::vector<std::size_t> pieceCounts;         // sentence-split pieces of each norm, empty ones included
    std::vector<std::size_t> sentenceWordCounts;  // word tokens of every non-blank sentence, all responses in order

    [[nodiscard]] std::size_t size() const { return interactions.size(); }
};

PreparedSample prepareSample(std::span<const interactions::AIInteraction> sample);

}  // namespace pemtic::engine
