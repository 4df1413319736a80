#pragma once
// The user's header and label lists: "Name:Value" entries for the webhook,
// "name=value" entries for the Loki stream labels.

#include <map>
#include <string>
#include <string_view>

#include "core/http.hpp"

namespace pemtic::siem {

// Names equal but for case are one header: core::setHeader replaces an
// earlier one, so the entry written last wins.
using core::HttpHeaders;
using LabelMap = std::map<std::string, std::string>;

// The usual written form of a header name: "x-team" -> "X-Team",
// "DD-API-KEY" -> "Dd-Api-Key". A name with a character that is not allowed
// in a header name comes back unchanged.
std::string canonicalHeaderKey(std::string_view name);

// ";" or ",": whichever splits the text into more "Name:Value" pieces, a tie
// going to ",".
char pickHeaderSep(std::string_view text);

// Entries "Name:Value" split by pickHeaderSep's separator; the value keeps
// any further ":". A piece without ":" is skipped with a warning that names
// its position only, since a malformed piece may hold part of a credential.
HttpHeaders parseHeaderString(std::string_view text);

// Entries "name=value" split by ","; a piece without "=" is skipped with a
// warning. Never empty: without a valid entry the result is app=ai-trelk.
LabelMap parseLabels(std::string_view text);

}  // namespace pemtic::siem
