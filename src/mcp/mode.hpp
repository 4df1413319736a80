#pragma once
// MCP mode: load a baseline, probe a server, save the fresh fingerprint,
// verify the server against the baseline, print the outcome and ship the
// verification event.

#include <string>

#include "core/context.hpp"
#include "core/streams.hpp"
#include "siem/sink.hpp"

namespace pemtic::mcp {

// The environment variable that supplies -mcp.headers when the option is
// empty, so a token need not show in the process list.
inline constexpr const char* kMCPHeadersEnv = "PEMTIC_MCP_HEADERS";

struct MCPModeOptions {
    std::string probeURL{};  // the server to probe
    std::string loadPath{};  // the baseline fingerprint
    std::string savePath{};  // where the fresh fingerprint goes
    bool verify = false;     // compare the probed server with the baseline
    bool json = false;       // JSON reports instead of text
    // Tools called besides the read-only ones: names separated by commas, or "all".
    std::string callTools{};
    // "Name: value, Name2: value2" sent with every request to the server of
    // probeURL (or of the baseline's stored URL); a secret.
    std::string headers{};
    // Approve a server whose findings include errors, after a person looked.
    bool acceptFindings = false;
    // Where the run's findings and anomalies go as a SARIF log; empty for nowhere.
    std::string sarifPath{};
};

// Returns the exit status: 0 for a printed fingerprint or an authentic
// server, 1 for a failure (baseline not loadable, probe failed, verification
// without a baseline or without a server, nothing to do), 2 for a server
// that is not authentic or that needs review (a finding of severity error
// nobody has accepted). Reports go to io.out, usage errors to io.err,
// progress to the log.
int runMCPMode(const core::Context& ctx, const MCPModeOptions& options, siem::SIEMSink& sink, core::Streams io);

}  // namespace pemtic::mcp
