#pragma once
// MCP mode: load a baseline, probe a server, save the fresh fingerprint,
// verify the server against the baseline, print the outcome and ship the
// verification event.

#include <ostream>
#include <string>

#include "core/context.hpp"
#include "siem/sink.hpp"

namespace pemtic::mcp {

inline constexpr const char* kMCPEventApp = "ai-trelk";

// Returns the exit status: 0 for a printed fingerprint or an authentic
// server, 1 for a failure (baseline not loadable, probe failed, verification
// without a baseline, nothing to do), 2 for a server that is not authentic.
// Reports go to out, usage errors to standard error, progress to the log.
int runMCPMode(const core::Context& ctx, const std::string& probeURL, const std::string& loadPath,
               const std::string& savePath, bool verify, bool jsonOut, siem::SIEMSink& sink, std::ostream& out);

}  // namespace pemtic::mcp
