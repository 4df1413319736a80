/*
 * Turns a verdict into its printed word, its machine key and its terminal colour, and joins word,
 * reason and subject into one line. Each switch lists every verdict and leaves its last group to
 * the return after it, so a value outside the enum reads as could not check, in yellow.
 */
#include "core/report/headline.hpp"

#include "core/text/terminal_text.hpp"

namespace pemtic::core {

std::string_view verdictWord(Verdict verdict) {
    switch (verdict) {
        case Verdict::Authentic: return "AUTHENTIC";
        case Verdict::NotAuthentic: return "NOT AUTHENTIC";
        case Verdict::NeedsReview: return "NEEDS REVIEW";
        case Verdict::New: return "NEW";
        case Verdict::CouldNotCheck: break;
    }
    return "COULD NOT CHECK";
}

// The HTML page also builds a CSS class from this key, so a renamed key needs its style rule
// renamed too.
std::string_view verdictKey(Verdict verdict) {
    switch (verdict) {
        case Verdict::Authentic: return "authentic";
        case Verdict::NotAuthentic: return "not_authentic";
        case Verdict::NeedsReview: return "needs_review";
        case Verdict::New: return "new";
        case Verdict::CouldNotCheck: break;
    }
    return "could_not_check";
}

std::string_view verdictColour(Verdict verdict) {
    switch (verdict) {
        case Verdict::Authentic:
        case Verdict::New: return "\x1b[1;32m";
        case Verdict::NotAuthentic: return "\x1b[1;31m";
        case Verdict::NeedsReview:
        case Verdict::CouldNotCheck: break;
    }
    return "\x1b[1;33m";
}

std::string headlineLine(const Headline& headline, bool colour) {
    std::string line;
    if (colour) line += verdictColour(headline.verdict);
    line += verdictWord(headline.verdict);
    // The reset comes straight after the word, so reason and subject keep the terminal's own
    // colour.
    if (colour) line += "\x1b[0m";
    if (!headline.reason.empty()) {
        line += ": ";
        line += terminalText(headline.reason);
    }
    if (!headline.subject.empty()) {
        line += " (";
        line += terminalText(headline.subject);
        line += ")";
    }
    return line;
}

}  // namespace pemtic::core
