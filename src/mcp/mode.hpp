#pragma once
// MCP mode: load a baseline, probe a server, save the fresh fingerprint,
// verify the server against the baseline, print the outcome and ship the
// verification event.

#include <string>

#include "core/context.hpp"
#include "core/streams.hpp"
#include "siem/sink.hpp"

namespace pemtic::mcp {

struct MCPModeOptions {
    std::string probeURL{};  // the server to probe
    std::string loadPath{};  // the baseline fingerprint
    std::string savePath{};  // where the fresh fingerprint goes
    bool verify = false;     // compare the probed server with the baseline
    bool json = false;       // JSON reports instead of text
};

// Returns the exit status: 0 for a printed fingerprint or an authentic
// server, 1 for a failure (baseline not loadable, probe failed, verification
// without a baseline, nothing to do), 2 for a server that is not authentic.
// Reports go to io.out, usage errors to io.err, progress to the log.
int runMCPMode(const core::Context& ctx, const MCPModeOptions& options, siem::SIEMSink& sink, core::Streams io);

}  // namespace pemtic::mcp
