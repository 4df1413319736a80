#include "engine/token_table.hpp"

#include <algorithm>

namespace pemtic::engine {
namespace {

// The first eight bytes, big-endian, zero-padded: numbers in the byte order of the texts.
std::uint64_t headOf(std::string_view s) {
    std::uint64_t head = 0;
    for (std::size_t i = 0; i < 8; ++i)
        head = head << 8 | (i < s.size() ? static_cast<unsigned char>(s[i]) : 0U);
    return head;
}

}  // namespace

void TokenTableBuilder::grow() {
    std::vector<std::uint32_t> bigger(slots_.size() * 2);
    const std::size_t mask = bigger.size() - 1;
    for (std::uint32_t id = 0; id < distinct_.size(); ++id) {
        std::size_t at = tokenHash(distinct_[id]) & mask;
        while (bigger[at] != 0) at = (at + 1) & mask;
        bigger[at] = id + 1;
    }
    slots_.swap(bigger);
}

void TokenTableBuilder::add(std::string_view token) {
    const std::size_t mask = slots_.size() - 1;
    std::size_t at = tokenHash(token) & mask;
    while (slots_[at] != 0) {
        const std::uint32_t id = slots_[at] - 1;
        if (distinct_[id] == token) {
            ids_.push_back(id);
            return;
        }
        at = (at + 1) & mask;
    }
    const auto id = static_cast<std::uint32_t>(distinct_.size());
    slots_[at] = id + 1;
    distinct_.push_back(token);
    ids_.push_back(id);
    if (2 * distinct_.size() > slots_.size()) grow();  // at most half full keeps probes short
}

TokenTable TokenTableBuilder::finish() && {
    // Most comparisons are settled by the first eight bytes read as one
    // number; equal heads are compared whole.
    std::vector<std::uint64_t> heads(distinct_.size());
    for (std::size_t id = 0; id < distinct_.size(); ++id) heads[id] = headOf(distinct_[id]);
    std::vector<TokenRank> order(distinct_.size());
    for (TokenRank i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](TokenRank a, TokenRank b) {
        if (heads[a] != heads[b]) return heads[a] < heads[b];
        return distinct_[a] < distinct_[b];
    });

    TokenTable table;
    std::vector<TokenRank> rankOfId(distinct_.size());
    table.byRank.reserve(distinct_.size());
    for (TokenRank r = 0; r < order.size(); ++r) {
        rankOfId[order[r]] = r;
        table.byRank.push_back(distinct_[order[r]]);
    }
    table.counts.assign(distinct_.size(), 0);
    // The ids become the ranks in place.
    for (auto& id : ids_) {
        id = rankOfId[id];
        ++table.counts[id];
    }
    table.ranks = std::move(ids_);
    return table;
}

}  // namespace pemtic::engine
