/*
 * Hands the page to replaceFileAtomically through a callback, then either returns the error with
 * the path in front or logs the byte count and reports success.
 */
#include "core/report/html_file.hpp"

#include "core/base/log.hpp"
#include "core/text/format.hpp"

namespace pemtic::core {

Status saveHtmlReport(const std::string& path, const std::string& page, const SaveOptions& options) {
    auto size = replaceFileAtomically(
        path, [&]() -> Result<std::string> { return page; }, options);
    if (!size) return failWrapped(concat("write html report ", path), size.error());
    log::info("html report written", {{"file", path}, {"bytes", static_cast<long long>(*size)}});
    return {};
}

}  // namespace pemtic::core
