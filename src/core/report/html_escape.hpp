#pragma once
// The escape for text from outside (server names, descriptions, model names,
// answers, file names) written into an HTML page, in element text and in
// quoted attribute values alike: the five characters HTML gives meaning to
// become character references, so nothing in the text can close an element,
// open a tag, end an attribute or start a script. Control characters,
// invisible format characters (bidirectional overrides among them) and
// invalid bytes become the same visible escapes as on a terminal (\x1b,
// \u202e, \xff), so the page shows what the text really holds.

#include <cstddef>
#include <string>
#include <string_view>

namespace pemtic::core {

// Text for element content or a quoted attribute value, at most maxRunes
// characters of it ("…" marking a cut); 0 means no cut. A line feed is
// shown as \n.
std::string htmlText(std::string_view text, std::size_t maxRunes = 0);

// The same for a block shown in <pre>: line feeds stay line feeds (a
// carriage return before one is dropped), each line escaped as htmlText.
std::string htmlBlock(std::string_view text);

}  // namespace pemtic::core
