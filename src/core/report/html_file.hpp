#pragma once
// Saving an HTML report (-html FILE) as every other file the tool saves:
// atomically, a symbolic link at the path refused unless -follow-symlinks,
// a new file readable by its owner alone (the page names models, endpoints
// and servers).

#include <string>

#include "core/base/error.hpp"
#include "core/io/atomic_file.hpp"

namespace pemtic::core {

// Writes page to path and logs "html report written". Errors:
// "write html report <path>: %w".
Status saveHtmlReport(const std::string& path, const std::string& page, const SaveOptions& options);

}  // namespace pemtic::core
