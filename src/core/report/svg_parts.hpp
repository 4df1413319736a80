#pragma once
// The pieces every report chart is drawn with: the <svg> element, text,
// rectangles and lines. Sizes are in CSS pixels; text given here is plain
// text and escaped.

#include <string>
#include <string_view>

namespace pemtic::core {

// Chart colours, shared with the page's style sheet: pass, fail, review,
// unknown, and the two sides of a diverging chart.
inline constexpr std::string_view kColourPass = "#2e7d32";
inline constexpr std::string_view kColourFail = "#c62828";
inline constexpr std::string_view kColourReview = "#f9a825";
inline constexpr std::string_view kColourUnknown = "#9e9e9e";
inline constexpr std::string_view kColourLower = "#1565c0";
inline constexpr std::string_view kColourHigher = "#e65100";
inline constexpr std::string_view kColourNeutral = "#78909c";
inline constexpr std::string_view kColourInk = "#1b1f23";
inline constexpr std::string_view kColourGrid = "#e1e4e8";

// <svg ... role="img" aria-label="label">; close with "</svg>\n".
std::string svgOpen(double width, double height, std::string_view label);

enum class Anchor { Start, Middle, End };

std::string svgText(double x, double y, std::string_view text, Anchor anchor = Anchor::Start, int size = 12,
                    std::string_view fill = kColourInk, bool bold = false);
std::string svgRect(double x, double y, double width, double height, std::string_view fill,
                    std::string_view extra = {});
std::string svgLine(double x1, double y1, double x2, double y2, std::string_view stroke, double width = 1,
                    std::string_view extra = {});

}  // namespace pemtic::core
