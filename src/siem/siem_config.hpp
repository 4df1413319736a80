#pragma once
// The sink settings as the command line gives them: the settings every
// network sink shares, and one record per sink of the table. Nothing here is
// checked or defaulted: validateSIEMConfig checks, NewSIEMSink applies the
// defaults.

#include <cstdint>
#include <string>

#include "siem/sink_table.hpp"

namespace pemtic::siem {

struct SIEMConfig {
    std::string Mode;
    std::int64_t MaxRetries = 0;
    std::int64_t BackoffMs = 0;
    std::int64_t BackoffMaxMs = 0;
    std::int64_t TimeoutMs = 0;
    std::int64_t RetryAfterMaxMs = 0;
    std::string TLSCAFile;
    std::string TLSCertFile;
    std::string TLSKeyFile;
    bool TLSInsecure = false;
    // Events whose delivery failed are kept here and re-sent by later runs.
    std::string SpoolDir;
    std::int64_t SpoolMaxMB = 0;
    bool Flush = false;  // only re-send the spool, then end

    SinkTable Sinks;

    // The settings record of one sink, e.g. cfg.sink<SplunkSettings>().Token.
    template <typename Settings>
    Settings& sink() {
        return std::get<Settings>(Sinks);
    }
    template <typename Settings>
    [[nodiscard]] const Settings& sink() const {
        return std::get<Settings>(Sinks);
    }
};

}  // namespace pemtic::siem
