#include "core/report/svg_diverging_chart.hpp"

#include <algorithm>
#include <cmath>

#include "core/report/chart_scale.hpp"
#include "core/report/svg_parts.hpp"
#include "core/text/format.hpp"

namespace pemtic::core {
namespace {

constexpr double kWidth = 900, kLabelRight = 250, kPlotX = 260, kPlotWidth = 440, kRow = 28, kBar = 16, kTop = 12;

}  // namespace

std::string svgDivergingBars(const DivergingChart& chart) {
    double extent = 0;
    for (const auto& bar : chart.bars)
        if (std::isfinite(bar.value)) extent = std::max(extent, std::abs(bar.value));
    if (chart.limit) extent = std::min(extent, *chart.limit);
    if (!(extent > 0)) extent = 1;
    const ChartAxis axis = niceAxis(-extent, extent, 6);
    const double plotHeight = kRow * static_cast<double>(std::max<std::size_t>(chart.bars.size(), 1));
    const double axisY = kTop + plotHeight;
    const double height = axisY + 44;
    std::string out = svgOpen(kWidth, height, chart.title);
    for (double tick : axis.ticks) {
        const double x = kPlotX + axisPosition(axis, tick, kPlotWidth);
        out += svgLine(x, kTop - 4, x, axisY, kColourGrid);
        out += svgText(x, axisY + 16, tickLabel(tick, axis.step, chart.percent), Anchor::Middle, 11);
    }
    const double zero = kPlotX + axisPosition(axis, 0, kPlotWidth);
    out += svgLine(kPlotX, axisY, kPlotX + kPlotWidth, axisY, kColourInk);
    if (chart.bars.empty()) out += svgText(zero, kTop + 18, "no differences to show", Anchor::Middle, 12);
    for (std::size_t i = 0; i < chart.bars.size(); ++i) {
        const DivergingBar& bar = chart.bars[i];
        const double y = kTop + kRow * static_cast<double>(i) + (kRow - kBar) / 2;
        const double value = std::isfinite(bar.value) ? bar.value : 0;
        const double end = kPlotX + axisPosition(axis, value, kPlotWidth);
        const std::string_view fill = value < 0 ? kColourLower : kColourHigher;
        out += svgText(kLabelRight, y + kBar - 3, bar.label, Anchor::End, 12);
        out += svgRect(std::min(zero, end), y, std::abs(end - zero), kBar, fill);
        if (value < axis.low || value > axis.high) {
            // Cut at the edge: an arrowhead says the bar goes on.
            const double tip = value < 0 ? end - 8 : end + 8;
            out += concat("<polygon points=\"", px(end), ",", px(y - 2), " ", px(tip), ",", px(y + kBar / 2), " ",
                          px(end), ",", px(y + kBar + 2), "\" fill=\"", fill, "\"/>\n");
        }
        out += svgText(kPlotX + kPlotWidth + 14, y + kBar - 3, bar.figure.empty() ? chartNumber(bar.value) : bar.figure,
                       Anchor::Start, 12);
    }
    out += svgLine(zero, kTop - 6, zero, axisY, kColourInk, 1.5);
    const double captionY = axisY + 34;
    if (!chart.lowerCaption.empty())
        out += svgText(kPlotX, captionY, concat("\xE2\x86\x90 ", chart.lowerCaption), Anchor::Start, 11, kColourLower);
    if (!chart.higherCaption.empty())
        out += svgText(kPlotX + kPlotWidth, captionY, concat(chart.higherCaption, " \xE2\x86\x92"), Anchor::End, 11,
                       kColourHigher);
    out += "</svg>\n";
    return out;
}

}  // namespace pemtic::core
