#pragma once
// Start-up checks of the sink settings, so a bad setting stops the tool
// before any work is done.

#include <string_view>

#include "core/error.hpp"
#include "siem/siem_config.hpp"

namespace pemtic::siem {

// An absolute http or https URL with a host.
core::Status validateURL(std::string_view text);

// The settings the configured mode needs; the first failure is returned.
core::Status validateSIEMConfig(const SIEMConfig& cfg);

}  // namespace pemtic::siem
