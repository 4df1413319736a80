#include "engine/text_patterns.hpp"

#include <algorithm>
#include <cstdlib>

namespace pemtic::engine {
namespace {

RE2::Options patternOptions() {
    RE2::Options opts;  // UTF-8, leftmost-first, Perl classes and \b
    opts.set_log_errors(false);
    return opts;
}

void mustCompile(const RE2& re) {
    // The pattern texts are constants; a failure is a build defect, not input trouble.
    if (!re.ok()) std::abort();
}

}  // namespace

TextPatterns::TextPatterns()
    : sentenceEnd(R"([.!?]+)", patternOptions()),
      word("\\b[\\p{L}\\p{N}\u2019']+\\b", patternOptions()),
      emoji(R"([\x{1F600}-\x{1F64F}\x{1F300}-\x{1F5FF}\x{1F680}-\x{1F6FF}\x{1F1E0}-\x{1F1FF})"
            R"(\x{2600}-\x{26FF}\x{2700}-\x{27BF}\x{FE00}-\x{FE0F}\x{1F900}-\x{1F9FF})"
            R"(\x{1FA00}-\x{1FA6F}\x{1FA70}-\x{1FAFF}\x{200D}\x{23CF}\x{23E9}-\x{23F3}\x{23F8}-\x{23FA}])",
            patternOptions()),
      markdown(R"((?m)(^#+\s|`[^`]+`|\*\*[^*]+\*\*|_[^_]+_))", patternOptions()),
      number(R"(\b\d+(\.\d+)?\b)", patternOptions()) {
    mustCompile(sentenceEnd);
    mustCompile(word);
    mustCompile(emoji);
    mustCompile(markdown);
    mustCompile(number);
}

const TextPatterns& textPatterns() {
    static const TextPatterns patterns;
    return patterns;
}

bool isAsciiText(std::string_view text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

std::size_t countMatches(const RE2& re, std::string_view text) {
    std::size_t n = 0;
    forEachMatch(re, text, [&](std::string_view) { ++n; });
    return n;
}

bool hasMatch(const RE2& re, std::string_view text) {
    return RE2::PartialMatch(re2::StringPiece(text.data(), text.size()), re);
}

namespace {

bool isAsciiWordChar(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

bool isAsciiTokenChar(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '\'';
}

bool mayBeInToken(char c) { return static_cast<unsigned char>(c) >= 0x80 || isAsciiTokenChar(c); }

// The word pattern's match in one run of ASCII token characters, found without
// the regex engine: it starts at the run's first word boundary and ends,
// greedily, at the run's last one; no boundary lies beyond that end, so the run
// holds at most this one match.
void appendAsciiRunToken(std::string_view text, std::size_t runStart, std::size_t runEnd,
                         std::vector<std::string_view>& out) {
    const auto boundary = [&](std::size_t k) {
        const bool before = k > 0 && isAsciiWordChar(text[k - 1]);
        const bool after = k < text.size() && isAsciiWordChar(text[k]);
        return before != after;
    };
    std::size_t start = runStart;
    while (start < runEnd && !boundary(start)) ++start;
    std::size_t end = runEnd;
    while (end > start && !boundary(end)) --end;
    if (start < end) out.push_back(text.substr(start, end - start));
}

}  // namespace

// A token never holds an ASCII character outside letters, digits and "'", so
// every match lies inside one run of such characters and non-ASCII bytes, and
// the runs can be tokenised one by one. Runs of plain ASCII, the common case,
// are done by hand; the others by the regex, confined to the run but seeing the
// whole text, so the word boundaries at the run's edges are judged as in a
// search over the whole text.
void appendWordTokens(std::string_view text, std::vector<std::string_view>& out) {
    const auto& word = textPatterns().word;
    const re2::StringPiece whole(text.data(), text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        if (!mayBeInToken(text[i])) {
            ++i;
            continue;
        }
        const std::size_t runStart = i;
        bool ascii = true;
        for (; i < text.size() && mayBeInToken(text[i]); ++i)
            ascii = ascii && static_cast<unsigned char>(text[i]) < 0x80;
        const std::size_t runEnd = i;
        if (ascii) {
            appendAsciiRunToken(text, runStart, runEnd, out);
            continue;
        }
        re2::StringPiece m;
        std::size_t pos = runStart;
        while (pos < runEnd && word.Match(whole, pos, runEnd, RE2::UNANCHORED, &m, 1)) {
            out.emplace_back(m.data(), m.size());
            pos = static_cast<std::size_t>(m.data() - text.data()) + std::max<std::size_t>(m.size(), 1);
        }
    }
}

void appendWordTokensWithRegex(std::string_view text, std::vector<std::string_view>& out) {
    forEachMatch(textPatterns().word, text, [&](std::string_view tok) { out.push_back(tok); });
}

std::vector<std::string_view> wordTokens(std::string_view text) {
    std::vector<std::string_view> out;
    appendWordTokens(text, out);
    return out;
}

std::vector<std::string_view> splitSentences(std::string_view text) {
    // The sentence-end pattern matches maximal runs of three ASCII bytes, which never
    // occur inside a multi-byte character; a byte scan finds exactly its matches.
    const auto isEnd = [](char c) { return c == '.' || c == '!' || c == '?'; };
    std::vector<std::string_view> pieces;
    std::size_t begin = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        if (!isEnd(text[i])) {
            ++i;
            continue;
        }
        pieces.push_back(text.substr(begin, i - begin));
        while (i < text.size() && isEnd(text[i])) ++i;
        begin = i;
    }
    pieces.push_back(text.substr(begin));
    return pieces;
}

}  // namespace pemtic::engine
