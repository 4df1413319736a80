#include "core/report/table.hpp"

#include <utf8proc.h>

#include <algorithm>
#include <numeric>

#include "core/text/text.hpp"

namespace pemtic::core {
namespace {

// A column keeps at least this much (or its whole text when narrower), so a
// cut cell still shows its start.
constexpr std::size_t kMinColumn = 4;
constexpr std::string_view kEllipsis = "\xE2\x80\xA6";

std::size_t runeWidth(char32_t rune) {
    const int w = utf8proc_charwidth(static_cast<utf8proc_int32_t>(rune));
    return w < 0 ? 1 : static_cast<std::size_t>(w);
}

}  // namespace

std::size_t displayWidth(std::string_view text) {
    std::size_t width = 0;
    for (std::size_t pos = 0; pos < text.size();) {
        const DecodedRune r = decodeRune(text, pos);
        width += runeWidth(r.rune);
        pos += r.size;
    }
    return width;
}

std::string cutToWidth(std::string_view text, std::size_t width) {
    if (displayWidth(text) <= width) return std::string(text);
    if (width == 0) return {};
    std::string out;
    std::size_t used = 0;
    for (std::size_t pos = 0; pos < text.size();) {
        const DecodedRune r = decodeRune(text, pos);
        const std::size_t size = r.size;
        const std::size_t w = runeWidth(r.rune);
        if (used + w + 1 > width) break;  // room for the ellipsis
        out.append(text.substr(pos, size));
        used += w;
        pos += size;
    }
    out += kEllipsis;
    return out;
}

std::vector<std::string> tableLines(const Table& table, std::optional<std::size_t> width, bool colour) {
    std::size_t columns = table.heading.size();
    for (const auto& row : table.rows) columns = std::max(columns, row.size());
    std::vector<std::size_t> widths(columns, 0);
    const auto measure = [&](const std::vector<std::string>& row) {
        for (std::size_t i = 0; i < row.size(); ++i) widths[i] = std::max(widths[i], displayWidth(row[i]));
    };
    measure(table.heading);
    for (const auto& row : table.rows) measure(row);

    if (width && columns > 0) {
        const std::size_t fixed = displayWidth(table.indent) + table.gap * (columns - 1);
        const std::size_t room = *width > fixed ? *width - fixed : 0;
        std::size_t total = std::accumulate(widths.begin(), widths.end(), std::size_t{0});
        std::vector<std::size_t> least(columns);
        for (std::size_t i = 0; i < columns; ++i) least[i] = std::min(widths[i], kMinColumn);
        for (const std::size_t i : table.keepWhole)
            if (i < columns) least[i] = widths[i];
        while (total > room) {
            // The widest column that may still give gives one character.
            std::size_t widest = columns;
            for (std::size_t i = 0; i < columns; ++i)
                if (widths[i] > least[i] && (widest == columns || widths[i] > widths[widest])) widest = i;
            if (widest == columns) break;
            --widths[widest];
            --total;
        }
    }

    std::vector<std::string> lines;
    const auto render = [&](const std::vector<std::string>& row, std::string_view sgr) {
        std::string line = table.indent;
        for (std::size_t i = 0; i < row.size(); ++i) {
            const std::string cell = width ? cutToWidth(row[i], widths[i]) : row[i];
            const bool coloured = colour && !sgr.empty() && table.colourColumn == i && !cell.empty();
            if (coloured) line += sgr;
            line += cell;
            if (coloured) line += "\x1b[0m";
            if (i + 1 < row.size()) line.append(widths[i] - displayWidth(cell) + table.gap, ' ');
        }
        // Cells that end empty leave spaces behind.
        while (!line.empty() && line.back() == ' ') line.pop_back();
        lines.push_back(std::move(line));
    };
    if (!table.heading.empty()) render(table.heading, {});
    for (std::size_t r = 0; r < table.rows.size(); ++r)
        render(table.rows[r], r < table.rowColours.size() ? table.rowColours[r] : std::string_view{});
    return lines;
}

void writeTable(const Table& table, std::optional<std::size_t> width, std::ostream& out, bool colour) {
    for (const std::string& line : tableLines(table, width, colour)) out << line << "\n";
}

}  // namespace pemtic::core
