#include "core/report/svg_bar_chart.hpp"

#include <algorithm>
#include <cmath>

#include "core/report/chart_scale.hpp"
#include "core/report/svg_parts.hpp"
#include "core/text/format.hpp"

namespace pemtic::core {
namespace {

constexpr double kWidth = 900, kLabelRight = 210, kPlotX = 220, kPlotWidth = 460, kRow = 32, kBar = 18, kTop = 12;

std::string figure(double v, bool percent) { return percent ? strformat("%.1f %%", 100 * v) : chartNumber(v); }

}  // namespace

std::string svgThresholdBars(const ThresholdBarChart& chart) {
    double low = chart.low, high = chart.high;
    for (const auto& bar : chart.bars) {
        if (!std::isfinite(bar.value)) continue;
        low = std::min(low, bar.value);
        high = std::max(high, bar.value);
    }
    const ChartAxis axis = niceAxis(low, high, 5);
    const double plotHeight = kRow * static_cast<double>(chart.bars.size());
    const double axisY = kTop + plotHeight;
    const double height = axisY + 48;
    std::string out = svgOpen(kWidth, height, chart.title);
    for (double tick : axis.ticks) {
        const double x = kPlotX + axisPosition(axis, tick, kPlotWidth);
        out += svgLine(x, kTop - 4, x, axisY, kColourGrid);
        out += svgText(x, axisY + 16, tickLabel(tick, axis.step, chart.percent), Anchor::Middle, 11);
    }
    out += svgLine(kPlotX, axisY, kPlotX + kPlotWidth, axisY, kColourInk);
    const double zero = kPlotX + axisPosition(axis, 0, kPlotWidth);
    for (std::size_t i = 0; i < chart.bars.size(); ++i) {
        const ThresholdBar& bar = chart.bars[i];
        const double y = kTop + kRow * static_cast<double>(i) + (kRow - kBar) / 2;
        const double end = kPlotX + axisPosition(axis, bar.value, kPlotWidth);
        const bool passes = bar.threshold && bar.value >= *bar.threshold;
        const std::string_view fill = !bar.threshold ? kColourNeutral : passes ? kColourPass : kColourFail;
        out += svgText(kLabelRight, y + kBar - 4, bar.label, Anchor::End, 13);
        out += svgRect(std::min(zero, end), y, std::abs(end - zero), kBar, fill);
        std::string text = figure(bar.value, chart.percent);
        if (bar.threshold) {
            const double x = kPlotX + axisPosition(axis, *bar.threshold, kPlotWidth);
            out += svgLine(x, y - 5, x, y + kBar + 5, kColourInk, 2.5);
            text += concat(passes ? " \xE2\x89\xA5 " : " < ", figure(*bar.threshold, chart.percent));
        }
        out += svgText(kPlotX + kPlotWidth + 12, y + kBar - 4, text, Anchor::Start, 13,
                       passes || !bar.threshold ? kColourInk : kColourFail, !passes && bar.threshold.has_value());
    }
    // The legend of the mark.
    const double legendY = axisY + 38;
    out += svgLine(kPlotX, legendY - 9, kPlotX, legendY + 3, kColourInk, 2.5);
    out += svgText(kPlotX + 8, legendY, "threshold (the score must reach it)", Anchor::Start, 11);
    out += svgRect(kPlotX + 260, legendY - 9, 12, 12, kColourPass);
    out += svgText(kPlotX + 276, legendY, "reached", Anchor::Start, 11);
    out += svgRect(kPlotX + 340, legendY - 9, 12, 12, kColourFail);
    out += svgText(kPlotX + 356, legendY, "below", Anchor::Start, 11);
    out += "</svg>\n";
    return out;
}

}  // namespace pemtic::core
