/*
 * Builds the opening of a Markdown summary from the same verdict words as the text report, with a
 * mark in front.
 */
#include "core/report/markdown_headline.hpp"

#include "core/report/markdown.hpp"

namespace pemtic::core {

std::string_view verdictMark(Verdict verdict) {
    switch (verdict) {
        case Verdict::Authentic: return "\xE2\x9C\x85";                // ✅
        case Verdict::NotAuthentic: return "\xE2\x9D\x8C";             // ❌
        // The last three bytes are U+FE0F, which asks for the emoji form of the warning sign.
        case Verdict::NeedsReview: return "\xE2\x9A\xA0\xEF\xB8\x8F";  // ⚠️
        case Verdict::New: return "\xF0\x9F\x86\x95";                  // 🆕
        case Verdict::CouldNotCheck: break;
    }
    return "\xE2\x9D\x94";  // ❔
}

std::string markdownHead(std::string_view run, const Headline& headline) {
    std::string out = "### pemtic: ";
    out += run;
    out += "\n\n**";
    out += verdictMark(headline.verdict);
    out += ' ';
    out += verdictWord(headline.verdict);
    out += "**";
    if (!headline.reason.empty()) {
        out += ": ";
        // The 0 lifts the default cut, so the deciding figures stay whole; the subject below keeps
        // the default limit.
        out += markdownText(headline.reason, 0);
    }
    if (!headline.subject.empty()) {
        out += " (";
        out += markdownText(headline.subject);
        out += ")";
    }
    // The blank line ends the paragraph, so what the caller appends starts a new block.
    out += "\n\n";
    return out;
}

}  // namespace pemtic::core
