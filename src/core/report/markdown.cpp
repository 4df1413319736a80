#include "core/report/markdown.hpp"

#include <algorithm>
#include <cctype>

#include "core/text/format.hpp"
#include "core/text/terminal_text.hpp"

namespace pemtic::core {
namespace {

// Line breaks and tabs as spaces; the rest terminalText makes visible.
std::string visibleOneLine(std::string_view text, std::size_t maxRunes) {
    std::string flat(text);
    std::replace_if(
        flat.begin(), flat.end(), [](char c) { return c == '\n' || c == '\r' || c == '\t'; }, ' ');
    return terminalText(flat, maxRunes);
}

// Characters with a meaning anywhere inline: escapes, code, emphasis, links
// and images, table cells, strike-through, maths, and the colon of a URL,
// which GitHub would turn into a link otherwise.
bool inlineMarkup(char c) {
    switch (c) {
        case '\\':
        case '`':
        case '*':
        case '_':
        case '[':
        case ']':
        case '|':
        case '~':
        case '$':
        case '!':
        case ':': return true;
        default: return false;
    }
}

// The length of a line start that opens a block: a heading, a list item, a
// thematic break or setext underline ("#", "-", "+", "=") or an ordered list
// item ("12." or "12)"); 0 when the text starts none.
std::size_t blockOpenerEnd(std::string_view text) {
    if (text.empty()) return 0;
    if (text[0] == '#' || text[0] == '-' || text[0] == '+' || text[0] == '=') return 1;
    std::size_t digits = 0;
    while (digits < text.size() && std::isdigit(static_cast<unsigned char>(text[digits])) != 0) ++digits;
    if (digits > 0 && digits < text.size() && (text[digits] == '.' || text[digits] == ')')) return digits + 1;
    return 0;
}

// "www." starts a link on GitHub as "https:" does.
bool afterWww(std::string_view text, std::size_t dot) {
    if (dot < 3) return false;
    for (std::size_t i = dot - 3; i < dot; ++i)
        if (text[i] != 'w' && text[i] != 'W') return false;
    return true;
}

}  // namespace

std::string markdownText(std::string_view text, std::size_t maxRunes) {
    const std::string visible = visibleOneLine(text, maxRunes);
    const std::size_t opener = blockOpenerEnd(visible);
    std::string out;
    out.reserve(visible.size() + visible.size() / 4);
    for (std::size_t i = 0; i < visible.size(); ++i) {
        const char c = visible[i];
        if (c == '<') {
            out += "&lt;";
        } else if (c == '>') {
            out += "&gt;";
        } else if (c == '&') {
            out += "&amp;";
        } else {
            if (inlineMarkup(c) || (opener != 0 && i == opener - 1) || (c == '.' && afterWww(visible, i))) out += '\\';
            out += c;
        }
    }
    return out;
}

std::string markdownCode(std::string_view text, bool inTable, std::size_t maxRunes) {
    std::string visible = visibleOneLine(text, maxRunes);
    if (inTable) {
        std::string cell;
        for (const char c : visible) {
            if (c == '|') cell += '\\';
            cell += c;
        }
        visible = std::move(cell);
    }
    // A fence longer than any run of backticks inside; spaces keep a
    // backtick at either end from joining the fence.
    std::size_t longest = 0, run = 0;
    for (const char c : visible) {
        run = c == '`' ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    const std::string fence(longest + 1, '`');
    if (visible.empty()) return "` `";
    const bool pad = visible.front() == '`' || visible.back() == '`' || visible.front() == ' ';
    return pad ? concat(fence, " ", visible, " ", fence) : concat(fence, visible, fence);
}

std::string markdownTable(const std::vector<std::string>& header, const std::vector<std::vector<std::string>>& rows) {
    const auto line = [&](const std::vector<std::string>& cells) {
        std::string out = "|";
        for (std::size_t i = 0; i < header.size(); ++i) {
            const std::string& cell = i < cells.size() ? cells[i] : std::string();
            out += cell.empty() ? std::string(" |") : concat(" ", cell, " |");
        }
        out += '\n';
        return out;
    };
    std::string table = line(header);
    table += "|";
    for (std::size_t i = 0; i < header.size(); ++i) table += " --- |";
    table += '\n';
    for (const auto& row : rows) table += line(row);
    return table;
}

}  // namespace pemtic::core
