#include "scoring/jaccard.hpp"

#include <set>
#include <string_view>

namespace pemtic::scoring {

double jaccard(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    if (a.empty() && b.empty()) return 1;
    const std::set<std::string_view> sa(a.begin(), a.end());
    const std::set<std::string_view> sb(b.begin(), b.end());
    std::size_t common = 0;
    for (std::string_view s : sa) common += sb.count(s);
    const std::size_t all = sa.size() + sb.size() - common;
    if (all == 0) return 1;
    return static_cast<double>(common) / static_cast<double>(all);
}

}  // namespace pemtic::scoring
