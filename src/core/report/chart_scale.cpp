/*
 * Computes chart axes and formats the numbers drawn on them. niceAxis picks a round step and
 * widens the range to whole multiples of it; that step then sets how many decimals tickLabel
 * prints, and the widened bounds are what axisPosition maps onto a length. Nothing is kept between
 * calls, so ticks, labels and positions agree only when they come from the same ChartAxis.
 */
#include "core/report/chart_scale.hpp"

#include <algorithm>
#include <cmath>

#include "core/text/format.hpp"

namespace pemtic::core {

ChartAxis niceAxis(double low, double high, int wanted) {
    if (!std::isfinite(low) || !std::isfinite(high) || high < low) low = 0, high = 1;
    if (high == low) {
        // A single value gets a range around it so the step is not zero: 40 becomes 20 to 60,
        // while 0 becomes 0 to 1.
        const double pad = low == 0 ? 1 : std::abs(low) * 0.5;
        low -= low == 0 ? 0 : pad;
        high += pad;
    }
    wanted = std::max(wanted, 2);
    // For 0 to 0.87 with 5 wanted, raw is 0.174 and magnitude 0.1; 1 x 0.1 is too small, so the
    // step is 0.2 and the axis runs from 0 to 1 with six ticks.
    const double raw = (high - low) / wanted;
    const double magnitude = std::pow(10, std::floor(std::log10(raw)));
    double step = magnitude;
    for (const double m : {1.0, 2.0, 5.0, 10.0}) {
        step = m * magnitude;
        if (raw <= step) break;
    }
    ChartAxis axis;
    axis.step = step;
    // The 1e-9 absorbs division error: 0.3 / 0.1 comes out just under 3, and a bare floor would
    // add a whole step below the data.
    axis.low = std::floor(low / step + 1e-9) * step;
    axis.high = std::ceil(high / step - 1e-9) * step;
    if (axis.high <= axis.low) axis.high = axis.low + step;
    const int count = static_cast<int>(std::lround((axis.high - axis.low) / step));
    for (int i = 0; i <= count; ++i) {
        // Multiplying by the index keeps rounding error from building up along the axis; a tick
        // that should be zero is then set to 0, so its label is not a tiny number.
        const double tick = axis.low + i * step;
        axis.ticks.push_back(std::abs(tick) < step * 1e-9 ? 0 : tick);
    }
    return axis;
}

std::string tickLabel(double value, double step, bool percent) {
    if (percent) {
        value *= 100;
        step *= 100;
    }
    std::string text;
    if (std::abs(value) >= 1e6 || (value != 0 && std::abs(value) < 1e-4)) {
        text = strformat("%.2g", value);
    } else {
        // A step of 0.05 gives 1.3, rounded up to 2 decimals.
        const int decimals = step >= 1 ? 0 : static_cast<int>(std::ceil(-std::log10(step) - 1e-9));
        text = strformat("%.*f", std::clamp(decimals, 0, 6), value);
    }
    if (percent) text += " %";
    return text;
}

std::string chartNumber(double value) {
    if (!std::isfinite(value)) return "n/a";
    if (value == 0) return "0";
    const double magnitude = std::abs(value);
    if (magnitude >= 1e6 || magnitude < 1e-4) return strformat("%.3g", value);
    // Digits before the point, zero or negative for small values: 12.34 has 2 and prints 1
    // decimal, 0.0123 has -1 and prints 4.
    const int digits = static_cast<int>(std::floor(std::log10(magnitude))) + 1;
    return strformat("%.*f", std::clamp(3 - digits, 0, 6), value);
}

double axisPosition(const ChartAxis& axis, double value, double length) {
    if (!std::isfinite(value)) value = axis.low;
    const double clamped = std::clamp(value, axis.low, axis.high);
    return (clamped - axis.low) / (axis.high - axis.low) * length;
}

std::string px(double v) { return strformat("%.1f", v); }

}  // namespace pemtic::core
