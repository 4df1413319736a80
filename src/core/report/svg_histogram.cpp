#include "core/report/svg_histogram.hpp"

#include <algorithm>
#include <cmath>

#include "core/report/chart_scale.hpp"
#include "core/report/html_escape.hpp"
#include "core/report/svg_parts.hpp"
#include "core/text/format.hpp"

namespace pemtic::core {
namespace {

constexpr double kWidth = 900, kPlotX = 80, kPlotWidth = 780, kTop = 34, kPlotHeight = 200;

// The marked value widens the axis when it lies within three times the bins'
// range; further out it would squash the distribution into a sliver.
constexpr double kWidenUpTo = 3;

}  // namespace

std::string svgHistogram(const HistogramChart& chart) {
    const double low = std::isfinite(chart.low) ? chart.low : 0;
    const double high = std::isfinite(chart.high) && chart.high > low ? chart.high : low + 1;
    const double marked = std::isfinite(chart.marked) ? chart.marked : low;
    double axisLow = std::min(low, marked), axisHigh = high;
    const bool offScale = marked > low + kWidenUpTo * (high - low);
    if (!offScale) axisHigh = std::max(high, marked);
    const ChartAxis x = niceAxis(axisLow, axisHigh, 8);
    std::uint64_t tallest = 0;
    for (auto c : chart.counts) tallest = std::max(tallest, c);
    const ChartAxis y = niceAxis(0, static_cast<double>(std::max<std::uint64_t>(tallest, 1)), 4);
    const double baseY = kTop + kPlotHeight;
    const double height = baseY + 58;
    std::string out = svgOpen(kWidth, height, chart.title);
    for (double tick : y.ticks) {
        const double ty = baseY - axisPosition(y, tick, kPlotHeight);
        out += svgLine(kPlotX, ty, kPlotX + kPlotWidth, ty, kColourGrid);
        out += svgText(kPlotX - 6, ty + 4, tickLabel(tick, y.step), Anchor::End, 11);
    }
    for (double tick : x.ticks) {
        const double tx = kPlotX + axisPosition(x, tick, kPlotWidth);
        out += svgLine(tx, baseY, tx, baseY + 4, kColourInk);
        out += svgText(tx, baseY + 17, tickLabel(tick, x.step), Anchor::Middle, 11);
    }
    const std::size_t bins = chart.counts.size();
    const double binWidth = bins == 0 ? 0 : (high - low) / static_cast<double>(bins);
    for (std::size_t i = 0; i < bins; ++i) {
        if (chart.counts[i] == 0) continue;
        const double from = low + binWidth * static_cast<double>(i), to = from + binWidth;
        const double x0 = kPlotX + axisPosition(x, from, kPlotWidth), x1 = kPlotX + axisPosition(x, to, kPlotWidth);
        const double h = axisPosition(y, static_cast<double>(chart.counts[i]), kPlotHeight);
        const std::string_view fill = from >= marked ? kColourFail : kColourNeutral;
        out += svgRect(x0, baseY - h, std::max(x1 - x0 - 0.5, 0.5), h, fill);
    }
    out += svgLine(kPlotX, baseY, kPlotX + kPlotWidth, baseY, kColourInk);
    out += svgLine(kPlotX, kTop, kPlotX, baseY, kColourInk);
    const double mx = kPlotX + (offScale ? kPlotWidth : axisPosition(x, marked, kPlotWidth));
    out += svgLine(mx, kTop - 8, mx, baseY, kColourFail, 2.5);
    std::string label = chart.markedLabel.empty() ? chartNumber(marked) : chart.markedLabel;
    if (offScale) label += " \xE2\x86\x92 (off the scale)";
    const bool rightHalf = mx > kPlotX + kPlotWidth / 2;
    out += svgText(rightHalf ? mx : mx - 4, kTop - 14, label, rightHalf ? Anchor::End : Anchor::Start, 12, kColourFail,
                   true);
    if (!chart.xCaption.empty())
        out += svgText(kPlotX + kPlotWidth / 2, baseY + 38, chart.xCaption, Anchor::Middle, 12);
    if (!chart.yCaption.empty())
        out += concat("<text x=\"16\" y=\"", px(kTop + kPlotHeight / 2),
                      "\" text-anchor=\"middle\" font-size=\"12\" fill=\"#1b1f23\" transform=\"rotate(-90 16 ",
                      px(kTop + kPlotHeight / 2), ")\">", htmlText(chart.yCaption, 80), "</text>\n");
    out += "</svg>\n";
    return out;
}

}  // namespace pemtic::core
