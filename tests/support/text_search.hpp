#pragma once
// What the end-to-end tests look for in a run's output and files.

#include <cstddef>
#include <fstream>
#include <string>
#include <string_view>

namespace pemtic::testing {

inline bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// Lines of a file: checkpoint entries, or prompts a replay server received.
inline std::size_t lineCount(const std::string& file) {
    std::ifstream in(file);
    std::size_t n = 0;
    for (std::string line; std::getline(in, line);) ++n;
    return n;
}

}  // namespace pemtic::testing
