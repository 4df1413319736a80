/*
 * Finds the column limit for tables: outputWidthOf asks the system about a descriptor, and
 * outputWidth makes the choice from plain values.
 */
#include "core/report/output_width.hpp"

#include <sys/ioctl.h>
#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <string_view>

namespace pemtic::core {

std::optional<std::size_t> outputWidth(bool toTerminal, std::size_t windowColumns, const char* columnsEnv) {
    if (!toTerminal) return std::nullopt;
    if (windowColumns > 0) return windowColumns;
    if (columnsEnv != nullptr) {
        const std::string_view text(columnsEnv);
        std::size_t value = 0;
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
        // The whole of COLUMNS must be a positive number: "120x", "-5", "0" or an overflowing
        // value falls through to the default.
        if (ec == std::errc() && end == text.data() + text.size() && value > 0) return value;
    }
    return kDefaultTerminalColumns;
}

bool isTerminal(int fd) { return ::isatty(fd) == 1; }

std::optional<std::size_t> outputWidthOf(int fd) {
    const bool terminal = isTerminal(fd);
    winsize size{};
    // A failed window query counts as 0 columns, which sends outputWidth on to COLUMNS.
    const std::size_t columns = terminal && ::ioctl(fd, TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
    return outputWidth(terminal, columns, std::getenv("COLUMNS"));
}

}  // namespace pemtic::core
