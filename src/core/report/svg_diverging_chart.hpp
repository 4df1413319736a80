#pragma once
// Bars left and right of zero: differences or changes with a sign, the
// lower side in blue, the higher in orange, each labelled with its figure.
// A bar beyond the axis limit is cut at the edge and marked with an arrow;
// its figure still says how large it is.

#include <optional>
#include <string>
#include <vector>

namespace pemtic::core {

struct DivergingBar {
    std::string label;  // plain text
    double value = 0;
    std::string figure;  // plain text at the right; empty: the value itself
};

struct DivergingChart {
    std::string title;  // the chart's accessible name
    std::vector<DivergingBar> bars;
    std::string lowerCaption, higherCaption;  // what each side means, under the axis
    std::optional<double> limit;              // the axis ends at ±limit at most
    bool percent = false;                     // values are fractions, ticks shown as percent
};

std::string svgDivergingBars(const DivergingChart& chart);

}  // namespace pemtic::core
