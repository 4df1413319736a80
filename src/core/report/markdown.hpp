#pragma once
// Text from outside (server names, tool descriptions, model names, finding
// excerpts, answers) written into a Markdown report such as a CI job's step
// summary, which is rendered as GitHub-flavoured Markdown with HTML: nothing
// in it may become markup. Line breaks and tabs become spaces (a cell or list
// item stays one line); other control, format and invalid characters are
// written as visible escapes, as terminalText does; characters Markdown
// gives a meaning (emphasis, code, links, tables, strike-through, maths)
// are backslash-escaped; <, > and & become character references, so no raw
// HTML gets through; a text that would start a heading, a list or a rule
// when it opens a line has its first character escaped.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace pemtic::core {

// Wide enough for a name or a message; a description or an excerpt is cut
// there with "…".
inline constexpr std::size_t kMarkdownWidth = 300;

// text as literal Markdown inline text, usable in a paragraph, a list item
// or a table cell; at most maxRunes characters of it (0: no cut).
std::string markdownText(std::string_view text, std::size_t maxRunes = kMarkdownWidth);

// text as a code span (`...`), for quoted text such as a finding's excerpt:
// shown as written, never a link. inTable escapes "|" as a table cell needs.
std::string markdownCode(std::string_view text, bool inTable, std::size_t maxRunes = kMarkdownWidth);

// A table with the header's columns; cells are Markdown already (escaped by
// the caller), missing cells are left empty and extra ones dropped. Ends
// with a line feed; no trailing spaces.
std::string markdownTable(const std::vector<std::string>& header, const std::vector<std::vector<std::string>>& rows);

}  // namespace pemtic::core
