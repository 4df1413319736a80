#pragma once
// The frame of every HTML report: one self-contained page that loads nothing
// (no script, no font, no picture, no style sheet from elsewhere), which its
// Content-Security-Policy also tells the browser, so a page opened from a CI
// artefact or a mail cannot call out even if some text got past the escape.
// Charts are inline SVG, styles inline; the page opens with the headline.

#include <string>
#include <string_view>

#include "core/report/headline.hpp"

namespace pemtic::core {

// default-src 'none' forbids every fetch, script and frame; only the page's
// own <style> and style attributes apply.
inline constexpr std::string_view kHtmlReportPolicy = "default-src 'none'; style-src 'unsafe-inline'";

struct HtmlPage {
    std::string title;   // plain text, escaped here
    Headline headline;   // plain text, escaped here
    std::string body;    // HTML, its outside text escaped already (htmlText)
    std::string footer;  // plain text, escaped here: the version, the time
};

// The whole document, from <!DOCTYPE html> to </html>.
std::string renderHtmlPage(const HtmlPage& page);

// The headline as the page shows it: the verdict word on its colour, then
// the reason and the subject.
std::string htmlHeadline(const Headline& headline);

// A section with its heading (plain text) and body (HTML).
std::string htmlSection(std::string_view heading, std::string_view body);

}  // namespace pemtic::core
