#pragma once
// How every Markdown summary opens: a heading naming the run, then the
// headline verdict in bold with its reason and subject, as the text report
// states them.

#include <string>
#include <string_view>

#include "core/report/headline.hpp"

namespace pemtic::core {

// "### pemtic: model verification\n\n**❌ NOT AUTHENTIC**: p = 0.0004 ≤ α =
// 0.01 (openai gpt-4o)\n\n"; reason and subject escaped for Markdown.
std::string markdownHead(std::string_view run, const Headline& headline);

// The verdict's mark: ✅ authentic, ❌ not authentic, ⚠️ needs review, 🆕 new,
// ❔ could not check.
std::string_view verdictMark(Verdict verdict);

}  // namespace pemtic::core
