#pragma once
// A histogram of equal-width bins with one value marked on it: the
// distribution of a permutation statistic and the statistic observed. Bins
// lying at or above the marked value (the draws that count towards the
// p-value) are drawn in red, the rest in grey. A marked value far beyond the
// bins is drawn at the right edge with an arrow and its figure.

#include <cstdint>
#include <string>
#include <vector>

namespace pemtic::core {

struct HistogramChart {
    std::string title;                  // the chart's accessible name
    double low = 0, high = 1;           // the bins' range
    std::vector<std::uint64_t> counts;  // equal-width bins over [low, high]
    double marked = 0;
    std::string markedLabel;         // plain text above the mark, e.g. "observed 12.3"
    std::string xCaption, yCaption;  // plain text
};

std::string svgHistogram(const HistogramChart& chart);

}  // namespace pemtic::core
