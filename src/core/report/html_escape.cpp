/*
 * Escapes text for HTML in two passes: terminalText first makes control and invalid bytes visible,
 * then appendEscaped replaces the five markup characters.
 */
#include "core/report/html_escape.hpp"

#include "core/text/terminal_text.hpp"

namespace pemtic::core {
namespace {

void appendEscaped(std::string& out, std::string_view safe) {
    for (char c : safe) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out += c;
        }
    }
}

}  // namespace

std::string htmlText(std::string_view text, std::size_t maxRunes) {
    std::string out;
    out.reserve(text.size());
    // The cut is made before escaping, so it counts characters of the text and cannot split a
    // reference such as &amp;.
    appendEscaped(out, terminalText(text, maxRunes));
    return out;
}

std::string htmlBlock(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (line.ends_with('\r')) line.remove_suffix(1);
        // Lines are split off first because terminalText would show a line feed as \n. "a\r\nb"
        // gives two lines, and a last line without a line feed gets none added.
        appendEscaped(out, terminalText(line, 0));
        if (end == std::string_view::npos) break;
        out += '\n';
        text.remove_prefix(end + 1);
    }
    return out;
}

}  // namespace pemtic::core
