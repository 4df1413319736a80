#pragma once
// Set overlap, the similarity both verifiers use for lists of names.

#include <string>
#include <vector>

namespace pemtic::scoring {

// |A ∩ B| / |A ∪ B| over the distinct entries; 1 when both are empty.
double jaccard(const std::vector<std::string>& a, const std::vector<std::string>& b);

}  // namespace pemtic::scoring
