#pragma once
// Markdown as GitHub shows it: rendered by cmark-gfm (GitHub's renderer, a
// Debian package) with the extensions GitHub turns on, and the elements the
// HTML holds. Raw HTML is passed through as GitHub passes it (--unsafe):
// none must come of outside text.

#include <set>
#include <string>

#include "support/run_process.hpp"

namespace pemtic::testing {

// The HTML of md, or the renderer's error text after "render failed: ".
inline std::string renderMarkdown(const std::string& md) {
    ProcessOptions options;
    options.stdinText = md;
    const auto rendered = runProcess("/usr/bin/cmark-gfm",
                                     {"--unsafe", "--extension", "table", "--extension", "strikethrough", "--extension",
                                      "autolink", "--extension", "tagfilter"},
                                     options);
    return rendered.status == 0 ? rendered.out : "render failed: " + rendered.err;
}

// The names of the elements the HTML opens: "table", "code", "a", ...
inline std::set<std::string> htmlElements(const std::string& html) {
    std::set<std::string> elements;
    for (std::size_t at = html.find('<'); at != std::string::npos; at = html.find('<', at + 1)) {
        if (at + 1 < html.size() && html[at + 1] == '/') continue;
        const std::size_t to = html.find_first_of("> ", at + 1);
        elements.insert(html.substr(at + 1, to - at - 1));
    }
    return elements;
}

}  // namespace pemtic::testing
