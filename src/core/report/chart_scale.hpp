#pragma once
// Axes of the report charts: round tick values (1, 2 or 5 times a power of
// ten) covering a range, their labels with as many decimals as the step
// needs, and the mapping from a value to a pixel position.

#include <string>
#include <vector>

namespace pemtic::core {

struct ChartAxis {
    double low = 0, high = 1;   // the range drawn, widened to whole ticks
    std::vector<double> ticks;  // from low to high
    double step = 1;
};

// An axis over [low, high] with about `wanted` ticks (at least two). An
// empty or non-finite range becomes [0, 1].
ChartAxis niceAxis(double low, double high, int wanted = 5);

// A tick label: "0.25", "40", "1.2e+06"; percent adds " %" after 100 x value.
std::string tickLabel(double value, double step, bool percent = false);

// A figure for a bar's end or a marked value: three significant digits
// ("0.0123", "12.3", "1230").
std::string chartNumber(double value);

// Where value lies on [0, length] for an axis; outside values are clamped.
double axisPosition(const ChartAxis& axis, double value, double length);

// A pixel coordinate with one decimal, as SVG attributes take it.
std::string px(double v);

}  // namespace pemtic::core
