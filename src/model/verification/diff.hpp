#pragma once
// Side-by-side comparison of two fingerprint files with per-value change
// markers and overall similarities.

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "core/report/report_style.hpp"

namespace pemtic::verification {

// Loads both files, then writes the comparison to out, opening with its
// headline (diffHeadline under the default thresholds), and returns 0. When
// a file cannot be loaded it writes "load <path>: <error>" to err, leaves out
// untouched and returns 1; the caller ends the process with that status.
// Tables fit style.width when it is set.
int runDiff(const std::string& path1, const std::string& path2, std::ostream& out, std::ostream& err,
            const core::ReportStyle& style = {});

// One text row: the label marked "~ " when the two texts differ, and both.
std::vector<std::string> diffTextRow(std::string_view label, std::string_view left, std::string_view right);
// One numeric row with both values and the change (core::deltaText); marked
// when the change exceeds 5 % or 0.01 in absolute terms.
std::vector<std::string> diffNumberRow(std::string_view label, double left, double right);

}  // namespace pemtic::verification
