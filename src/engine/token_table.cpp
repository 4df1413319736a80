#include "engine/token_table.hpp"

#include <algorithm>
#include <unordered_map>

namespace pemtic::engine {

TokenTable buildTokenTable(std::span<const std::string_view> tokens) {
    std::unordered_map<std::string_view, TokenRank> idOf;
    std::vector<std::string_view> distinct;
    std::vector<TokenRank> ids;
    ids.reserve(tokens.size());
    for (auto tok : tokens) {
        auto [it, inserted] = idOf.try_emplace(tok, static_cast<TokenRank>(distinct.size()));
        if (inserted) distinct.push_back(tok);
        ids.push_back(it->second);
    }

    std::vector<TokenRank> order(distinct.size());
    for (TokenRank i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](TokenRank a, TokenRank b) { return distinct[a] < distinct[b]; });

    TokenTable table;
    std::vector<TokenRank> rankOfId(distinct.size());
    table.byRank.reserve(distinct.size());
    for (TokenRank r = 0; r < order.size(); ++r) {
        rankOfId[order[r]] = r;
        table.byRank.push_back(distinct[order[r]]);
    }
    table.counts.assign(distinct.size(), 0);
    table.ranks.reserve(ids.size());
    for (TokenRank id : ids) {
        const TokenRank r = rankOfId[id];
        table.ranks.push_back(r);
        ++table.counts[r];
    }
    return table;
}

}  // namespace pemtic::engine
