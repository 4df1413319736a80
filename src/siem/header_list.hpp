#pragma once
// The user's header and label lists: "Name:Value" entries for the webhook,
// "name=value" entries for the Loki stream labels.

#include <map>
#include <string>
#include <string_view>

namespace pemtic::siem {

// HTTP header names compare without regard to ASCII case.
struct HeaderNameLess {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const;
};
// Header name to value. Names equal but for case are one entry: setting one
// replaces the value of the other, so the entry written last wins.
using HeaderMap = std::map<std::string, std::string, HeaderNameLess>;
using LabelMap = std::map<std::string, std::string>;

// Sets name to value, replacing an entry of the same name in any letter case.
void setHeader(HeaderMap& headers, std::string_view name, std::string_view value);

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
HeaderMap parseHeaderString(std::string_view text);

// Entries "name=value" split by ","; a piece without "=" is skipped with a
// warning. Never empty: without a valid entry the result is app=ai-trelk.
LabelMap parseLabels(std::string_view text);

}  // namespace pemtic::siem
