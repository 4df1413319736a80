/*
 * Converts the colour setting to and from its name and decides from it, the output's kind and
 * NO_COLOR whether to colour.
 */
#include "core/report/colour_choice.hpp"

namespace pemtic::core {

std::string_view colourModeName(ColourMode mode) {
    switch (mode) {
        case ColourMode::Always: return "always";
        case ColourMode::Never: return "never";
        case ColourMode::Auto: break;
    }
    return "auto";
}

std::optional<ColourMode> parseColourMode(std::string_view name) {
    // Matching against colourModeName keeps parsing and printing in step; the match is exact, so
    // "Always" or an empty name gives nullopt.
    for (const ColourMode mode : {ColourMode::Auto, ColourMode::Always, ColourMode::Never})
        if (name == colourModeName(mode)) return mode;
    return std::nullopt;
}

bool useColour(ColourMode mode, bool toTerminal, const char* noColour) {
    switch (mode) {
        case ColourMode::Always: return true;
        case ColourMode::Never: return false;
        case ColourMode::Auto: break;
    }
    return toTerminal && (noColour == nullptr || *noColour == '\0');
}

}  // namespace pemtic::core
