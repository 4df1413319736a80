#pragma once
// Whether a report is coloured: -color auto|always|never, and under auto only
// a terminal that NO_COLOR (any non-empty value) does not rule out. Colour
// never goes into a file or a pipe unless asked for with always.

#include <optional>
#include <string_view>

namespace pemtic::core {

enum class ColourMode { Auto, Always, Never };

inline constexpr std::string_view kColourChoices = "auto|always|never";

std::string_view colourModeName(ColourMode mode);
std::optional<ColourMode> parseColourMode(std::string_view name);

// noColour is NO_COLOR's value (nullptr when unset). An explicit always wins
// over NO_COLOR, as a command line wins over the environment.
bool useColour(ColourMode mode, bool toTerminal, const char* noColour);

}  // namespace pemtic::core
