#pragma once
// Runs a program with a pseudo-terminal as its standard input, output and
// error, the way a user's shell would, and collects everything it wrote to
// the terminal.

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace pemtic::testing {

struct TerminalResult {
    int status = -1;     // exit status, or 128 + signal number
    std::string output;  // standard output and error together, as the terminal got them
};

// env: variables to set (value) or remove (nullopt); TERM is xterm unless set.
// The terminal is `columns` wide (120 unless given) and 40 rows high.
TerminalResult runInTerminal(const std::string& program, const std::vector<std::string>& args,
                             const std::map<std::string, std::optional<std::string>>& env = {},
                             std::chrono::seconds timeout = std::chrono::seconds(120), unsigned short columns = 120);

}  // namespace pemtic::testing
