#pragma once
// Checks texts whose digits or letters vary from run to run (dates, times).

#include <string_view>

namespace pemtic::testing {

// text has the shape of mask: "#" a digit, "@" a letter, anything else itself.
inline bool matchesMask(std::string_view text, std::string_view mask) {
    if (text.size() != mask.size()) return false;
    for (std::size_t i = 0; i < mask.size(); ++i) {
        const char c = text[i];
        const bool ok = mask[i] == '#'   ? (c >= '0' && c <= '9')
                        : mask[i] == '@' ? ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))
                                         : c == mask[i];
        if (!ok) return false;
    }
    return true;
}

}  // namespace pemtic::testing
