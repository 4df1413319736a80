#include "core/report/report_style.hpp"

#include <unistd.h>

#include <cstdlib>

#include "core/report/output_width.hpp"

namespace pemtic::core {

ReportStyle stdoutReportStyle(ColourMode mode) {
    return {.colour = useColour(mode, isTerminal(STDOUT_FILENO), std::getenv("NO_COLOR")),
            .width = outputWidthOf(STDOUT_FILENO)};
}

}  // namespace pemtic::core
