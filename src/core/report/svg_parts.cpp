#include "core/report/svg_parts.hpp"

#include <algorithm>

#include "core/report/chart_scale.hpp"
#include "core/report/html_escape.hpp"
#include "core/text/format.hpp"

namespace pemtic::core {

std::string svgOpen(double width, double height, std::string_view label) {
    // Inline in HTML an <svg> needs no namespace attribute, so the page names no address at all.
    return concat("<svg width=\"", px(width), "\" height=\"", px(height), "\" viewBox=\"0 0 ", px(width), " ",
                  px(height), "\" role=\"img\" aria-label=\"", htmlText(label),
                  "\" font-family=\"DejaVu Sans, Arial, Helvetica, sans-serif\">\n<title>", htmlText(label),
                  "</title>\n");
}

std::string svgText(double x, double y, std::string_view text, Anchor anchor, int size, std::string_view fill,
                    bool bold) {
    const char* anchorName = anchor == Anchor::Start ? "start" : anchor == Anchor::Middle ? "middle" : "end";
    return concat("<text x=\"", px(x), "\" y=\"", px(y), "\" text-anchor=\"", anchorName, "\" font-size=\"",
                  std::to_string(size), "\" fill=\"", fill, "\"", bold ? " font-weight=\"bold\"" : "", ">",
                  htmlText(text, 80), "</text>\n");
}

std::string svgRect(double x, double y, double width, double height, std::string_view fill, std::string_view extra) {
    return concat("<rect x=\"", px(x), "\" y=\"", px(y), "\" width=\"", px(std::max(width, 0.0)), "\" height=\"",
                  px(std::max(height, 0.0)), "\" fill=\"", fill, "\"", extra.empty() ? "" : " ", extra, "/>\n");
}

std::string svgLine(double x1, double y1, double x2, double y2, std::string_view stroke, double width,
                    std::string_view extra) {
    return concat("<line x1=\"", px(x1), "\" y1=\"", px(y1), "\" x2=\"", px(x2), "\" y2=\"", px(y2), "\" stroke=\"",
                  stroke, "\" stroke-width=\"", px(width), "\"", extra.empty() ? "" : " ", extra, "/>\n");
}

}  // namespace pemtic::core
