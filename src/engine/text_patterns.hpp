#pragma once
// The five text patterns every metric is built on, compiled once and shared
// read-only by all threads, and the find-all helpers over them. Matching is
// RE2's: leftmost-first, ASCII \b, Unicode \p{L} and \p{N}.

#include <cstddef>
#include <string_view>
#include <vector>

#include <re2/re2.h>

namespace pemtic::engine {

struct TextPatterns {
    RE2 sentenceEnd;  // a maximal run of "." "!" "?"
    RE2 word;         // letters, numbers and apostrophes between ASCII word boundaries
    RE2 emoji;        // one character of the listed emoji ranges
    RE2 markdown;     // heading, inline code, bold or underscore emphasis
    RE2 number;       // ASCII digits with an optional decimal part

    TextPatterns();
};

// Compiled on first use, then immutable.
const TextPatterns& textPatterns();

// Successive non-overlapping matches, each search resuming where the previous
// match ended; f receives each match as a view into text.
template <typename F>
void forEachMatch(const RE2& re, std::string_view text, F&& f) {
    const re2::StringPiece whole(text.data(), text.size());
    re2::StringPiece m;
    std::size_t pos = 0;
    while (pos <= text.size() && re.Match(whole, pos, text.size(), RE2::UNANCHORED, &m, 1)) {
        const auto start = static_cast<std::size_t>(m.data() - text.data());
        f(std::string_view(m.data(), m.size()));
        // None of the patterns matches the empty text; stepping on guards against looping anyway.
        pos = m.empty() ? start + 1 : start + m.size();
    }
}

std::size_t countMatches(const RE2& re, std::string_view text);
bool isAsciiText(std::string_view text);
bool hasMatch(const RE2& re, std::string_view text);

// Word-pattern tokens of text, as views into it. Stretches of plain ASCII are
// scanned by hand (same matches, far fewer regex calls), the rest by the regex.
std::vector<std::string_view> wordTokens(std::string_view text);
void appendWordTokens(std::string_view text, std::vector<std::string_view>& out);
// Always through the regex engine; the reference the hand scanner is tested against.
void appendWordTokensWithRegex(std::string_view text, std::vector<std::string_view>& out);
// The text split at sentence-end runs: matches + 1 pieces, empty ones included.
std::vector<std::string_view> splitSentences(std::string_view text);

}  // namespace pemtic::engine
