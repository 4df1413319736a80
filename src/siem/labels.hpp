#pragma once
// The Loki stream labels the user writes: "name=value" entries.

#include <map>
#include <string>
#include <string_view>

namespace pemtic::siem {

using LabelMap = std::map<std::string, std::string>;

// Entries "name=value" split by ","; a piece without "=" is skipped with a
// warning. Never empty: without a valid entry the result is app=ai-trelk.
LabelMap parseLabels(std::string_view text);

}  // namespace pemtic::siem
