#include "core/report/delta_text.hpp"

#include <cmath>

#include "core/text/format.hpp"

namespace pemtic::core {
namespace {

// Beyond ten times the old value a percentage only looks precise.
constexpr double kCapPercent = 1000;

}  // namespace

std::string deltaText(double before, double after) {
    if (before == after) return "0";
    const double delta = after - before;
    if (!std::isfinite(before) || !std::isfinite(after)) return strformat("%+g", delta);
    if (before == 0) return strformat("%+.4g", delta);
    const double percent = delta / std::abs(before) * 100;
    if (percent > kCapPercent) return "×10+";
    if (percent < -kCapPercent) return "-×10+";
    return strformat("%+.1f%%", percent);
}

}  // namespace pemtic::core
