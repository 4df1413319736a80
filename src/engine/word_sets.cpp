#include "engine/word_sets.hpp"

#include <algorithm>

namespace pemtic::engine {

bool isStopWord(std::string_view token) {
    static_assert(std::ranges::is_sorted(kDefaultStopWords), "binary search needs the byte order");
    return std::ranges::binary_search(kDefaultStopWords, token);
}

}  // namespace pemtic::engine
