#pragma once
// How wide a report's tables may be: on a terminal its width (the window
// size, else COLUMNS, else 80); in a pipe or a file no limit, so that mail
// from cron keeps every row whole.

#include <cstddef>
#include <optional>

namespace pemtic::core {

inline constexpr std::size_t kDefaultTerminalColumns = 80;

// windowColumns is what the terminal reports (0: nothing); columnsEnv is
// COLUMNS (nullptr when unset). Empty when not a terminal.
std::optional<std::size_t> outputWidth(bool toTerminal, std::size_t windowColumns, const char* columnsEnv);

// The same for a file descriptor (standard output: 1).
std::optional<std::size_t> outputWidthOf(int fd);

// Whether fd is a terminal.
bool isTerminal(int fd);

}  // namespace pemtic::core
