#pragma once
// Turns the settings into the one sink of the run.

#include <iostream>
#include <memory>
#include <ostream>

#include "core/error.hpp"
#include "siem/siem_config.hpp"
#include "siem/sink.hpp"

namespace pemtic::siem {

// Validates cfg, then builds the sink of its mode (compared in lower case):
// none or empty, stdout (writing to out), splunk, sentinel, datadog, elastic,
// loki, webhook. Network sinks get a shared HTTP client and retry settings
// with the defaults for values not above zero.
core::Result<std::unique_ptr<SIEMSink>> NewSIEMSink(const SIEMConfig& cfg, std::ostream& out = std::cout);

}  // namespace pemtic::siem
