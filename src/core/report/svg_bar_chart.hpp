#pragma once
// Horizontal bars against thresholds: one bar per score, green where it
// reaches its threshold, red where it falls short, a dark mark at the
// threshold itself and the figures written at the right.

#include <optional>
#include <string>
#include <vector>

namespace pemtic::core {

struct ThresholdBar {
    std::string label;  // plain text
    double value = 0;
    std::optional<double> threshold;  // none: a plain (blue-grey) bar
};

struct ThresholdBarChart {
    std::string title;  // the chart's accessible name
    std::vector<ThresholdBar> bars;
    double low = 0, high = 1;  // the axis; widened to the values when they lie outside
    bool percent = true;       // values are fractions, shown as percent
};

std::string svgThresholdBars(const ThresholdBarChart& chart);

}  // namespace pemtic::core
