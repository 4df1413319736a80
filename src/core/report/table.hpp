#pragma once
// Aligned columns that fit a width. Given a width (a terminal's), the widest
// columns shrink first, one character at a time, and a cell too long for its
// column is cut with "…"; without one (a pipe, a file) nothing is cut. The
// last column is never padded and no line ends in spaces. Widths count
// terminal columns: a CJK character takes two.

#include <cstddef>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace pemtic::core {

struct Table {
    std::vector<std::string> heading;            // empty: no heading line
    std::vector<std::vector<std::string>> rows;  // cells as shown, escaped already; short rows end early
    std::string indent;                          // before every line
    std::size_t gap = 2;                         // spaces between columns
    // Columns never shrunk or cut (a verdict, a number), by index.
    std::vector<std::size_t> keepWhole;
    // With colour, each row's cell in this column is wrapped in that row's
    // SGR code (a verdict's colour); the code takes no width.
    std::optional<std::size_t> colourColumn;
    std::vector<std::string_view> rowColours;
};

// Terminal columns text takes.
std::size_t displayWidth(std::string_view text);
// text in at most width columns, its end replaced by "…" when cut.
std::string cutToWidth(std::string_view text, std::size_t width);

std::vector<std::string> tableLines(const Table& table, std::optional<std::size_t> width, bool colour = false);
void writeTable(const Table& table, std::optional<std::size_t> width, std::ostream& out, bool colour = false);

}  // namespace pemtic::core
