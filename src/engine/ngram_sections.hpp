#pragma once
// The n-gram maps are nearly all of a fingerprint file's bytes, written as
// plain objects of numbers. Read straight from the text they take a fraction
// of the time a JSON document takes; the rest of the file, small, still goes
// through the document and its lenient field rules.

#include <optional>
#include <string>
#include <string_view>

#include "engine/fingerprint.hpp"

namespace pemtic::engine {

struct NgramSections {
    // The text with the value of each map read here replaced by {}.
    std::string rest;
    std::optional<NgramMap> unigrams, bigrams, trigrams;

    // Puts the maps read here into patterns decoded from rest.
    void moveInto(ResponsePatterns& patterns) &&;
};

// Reads the maps of a fingerprint's text, or nullopt whenever the text is not
// plain enough to be sure the maps read here are those the document decoder
// would give: a repeated member, a key or value this reader does not take,
// keys out of order, a malformed text. The caller then decodes the whole text.
std::optional<NgramSections> cutNgramSections(std::string_view text);

}  // namespace pemtic::engine
