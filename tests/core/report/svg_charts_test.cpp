// What each chart draws for a small input: the bars and their colours, the
// marks, the labels, and that outside text in a label stays text.

#include <gtest/gtest.h>

#include <string>

#include "core/report/svg_bar_chart.hpp"
#include "core/report/svg_diverging_chart.hpp"
#include "core/report/svg_histogram.hpp"
#include "core/report/svg_parts.hpp"

namespace pemtic::core {
namespace {

std::size_t count(const std::string& text, std::string_view what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// A filled shape (a text's fill is followed by ">" or more attributes instead).
std::string fill(std::string_view colour) { return "fill=\"" + std::string(colour) + "\"/>"; }

TEST(SvgCharts, ThresholdBarsAreGreenWhereTheyReachTheirMarkAndRedBelow) {
    const std::string svg = svgThresholdBars(
        {"aspects",
         {{"Behavioral Match", 0.834, 0.85}, {"Style Match", 0.91, 0.75}, {"<script>x</script>", 0.5, std::nullopt}}});
    EXPECT_TRUE(svg.starts_with("<svg "));
    EXPECT_TRUE(svg.ends_with("</svg>\n"));
    EXPECT_NE(svg.find("83.4 % &lt; 85.0 %"), std::string::npos);
    EXPECT_NE(svg.find("91.0 % \xE2\x89\xA5 75.0 %"), std::string::npos);
    EXPECT_EQ(count(svg, fill(kColourFail)), 2u);  // the short bar and the legend's swatch
    EXPECT_EQ(count(svg, fill(kColourPass)), 2u);
    EXPECT_EQ(count(svg, fill(kColourNeutral)), 1u);
    EXPECT_EQ(count(svg, "stroke-width=\"2.5\""), 3u);  // two thresholds and the legend's mark
    EXPECT_EQ(svg.find("<script"), std::string::npos);
    EXPECT_NE(svg.find("&lt;script&gt;x&lt;/script&gt;"), std::string::npos);
    EXPECT_NE(svg.find(">100 %<"), std::string::npos);
}

TEST(SvgCharts, DivergingBarsGoLeftForLowerAndRightForHigherAndCutAtTheLimit) {
    const std::string svg =
        svgDivergingBars({"changes",
                          {{"shorter", -2.5, "answers 41 % shorter"}, {"more lists", 1.0, ""}, {"far", 40, "+4000 %"}},
                          "lower",
                          "higher",
                          3.0});
    EXPECT_EQ(count(svg, fill(kColourLower)), 1u);
    EXPECT_EQ(count(svg, fill(kColourHigher)), 3u);  // two bars and the arrowhead
    EXPECT_EQ(count(svg, "<polygon"), 1u);
    EXPECT_NE(svg.find(">answers 41 % shorter<"), std::string::npos);
    EXPECT_NE(svg.find(">1.00<"), std::string::npos);
    EXPECT_NE(svg.find(">\xE2\x86\x90 lower<"), std::string::npos);
    EXPECT_NE(svg.find(">-3<"), std::string::npos);
    EXPECT_NE(svg.find(">3<"), std::string::npos);
    EXPECT_EQ(svg.find(">40<"), std::string::npos);
    EXPECT_NE(svgDivergingBars({"none", {}, "", "", {}}).find("no differences to show"), std::string::npos);
}

TEST(SvgCharts, HistogramShadesTheBinsAtOrAboveTheMarkedValue) {
    HistogramChart chart{"null", 0, 10, {5, 9, 4, 2, 1}, 6, "observed 6", "statistic", "permutations"};
    std::string svg = svgHistogram(chart);
    EXPECT_EQ(count(svg, fill(kColourNeutral)), 3u);  // bins from 0, 2 and 4
    EXPECT_EQ(count(svg, fill(kColourFail)), 2u);     // bins from 6 and 8
    EXPECT_NE(svg.find(">observed 6<"), std::string::npos);
    EXPECT_NE(svg.find("rotate(-90"), std::string::npos);
    EXPECT_EQ(svg.find("off the scale"), std::string::npos);
    // Far beyond the bins the mark stands at the edge and says so.
    chart.marked = 500;
    chart.markedLabel = "observed 500";
    svg = svgHistogram(chart);
    EXPECT_NE(svg.find("observed 500 \xE2\x86\x92 (off the scale)"), std::string::npos);
    EXPECT_EQ(count(svg, fill(kColourFail)), 0u);
    EXPECT_EQ(svg.find(">500<"), std::string::npos);  // the axis keeps the distribution's scale
}

}  // namespace
}  // namespace pemtic::core
