#pragma once
// The one line every text report opens with, and the same verdict as the
// "status" and "reason" members of a JSON report: what was decided, the
// figure that decided it (a p-value against α, or the threshold that failed
// with both numbers) and the model or server it is about. Markdown and HTML
// reports state the same headline.

#include <string>
#include <string_view>

namespace pemtic::core {

enum class Verdict { Authentic, NotAuthentic, NeedsReview, New, CouldNotCheck };

// "AUTHENTIC", "NOT AUTHENTIC", "NEEDS REVIEW", "NEW", "COULD NOT CHECK".
std::string_view verdictWord(Verdict verdict);
// The JSON "status" value: "authentic", "not_authentic", "needs_review",
// "new", "could_not_check".
std::string_view verdictKey(Verdict verdict);

struct Headline {
    Verdict verdict = Verdict::CouldNotCheck;
    // The deciding figure in words, e.g. "p = 0.0004 < α = 0.01".
    std::string reason;
    // The model or server checked, e.g. "openai gpt-4o" or "files".
    std::string subject;
};

// The SGR code a verdict's word is drawn in: green for a pass (and a new
// fingerprint), red for a failure, yellow for what a person must look at or
// could not be decided. Tables colour a verdict cell with it.
std::string_view verdictColour(Verdict verdict);

// "NOT AUTHENTIC: p = 0.0004 < α = 0.01 (openai gpt-4o)", with the reason or
// the subject left out when empty. Outside text in reason and subject is
// made safe for a terminal; colour wraps the verdict word only.
std::string headlineLine(const Headline& headline, bool colour);

}  // namespace pemtic::core
