#pragma once
// Turns one live MCP server into an MCPFingerprint: handshake, tool list, one
// test call per tool, the error probe, timings, hash and confidence.

#include <vector>

#include "core/context.hpp"
#include "core/error.hpp"
#include "mcp/client.hpp"
#include "mcp/fingerprint.hpp"

namespace pemtic::mcp {

// client must be fresh. The test inputs of baselineProbes are sent again to
// the tools of the same name (when they are objects), so a verification calls
// each tool as the baseline run did. Only a failed handshake or tool listing
// fails the probe; failed tool calls are recorded in their probes.
core::Result<MCPFingerprint> ProbeMCPServerWithBaseline(const core::Context& ctx, MCPClient& client,
                                                        const std::vector<MCPToolProbe>& baselineProbes);

}  // namespace pemtic::mcp
