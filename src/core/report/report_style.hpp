#pragma once
// How a text report is drawn: coloured or not, and the width its tables fit
// (none: nothing is cut). Decided once per run for standard output.

#include <cstddef>
#include <optional>

#include "core/report/colour_choice.hpp"

namespace pemtic::core {

struct ReportStyle {
    bool colour = false;
    std::optional<std::size_t> width;
};

// For standard output under the colour mode, NO_COLOR and the terminal's width.
ReportStyle stdoutReportStyle(ColourMode mode);

}  // namespace pemtic::core
