#pragma once
// The URL check every network sink's settings use at start-up.

#include <string_view>

#include "core/error.hpp"

namespace pemtic::siem {

// An absolute http or https URL with a host.
core::Status validateURL(std::string_view text);
// validateURL with its failure behind prefix ("invalid splunk url: ...").
core::Status validateSinkURL(std::string_view url, std::string_view prefix);

}  // namespace pemtic::siem
