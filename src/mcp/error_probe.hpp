#pragma once
// How a server reports errors: its answers to three invalid requests.

#include <vector>

#include "core/context.hpp"
#include "mcp/client.hpp"
#include "mcp/fingerprint.hpp"

namespace pemtic::mcp {

struct errorProbeOutcome {
    MCPErrorProfile Profile;
    double InvalidMethodMs = 0;  // duration of the unknown-method request
};

// Sends an unknown method, a call of a tool that does not exist and, when
// tools are listed, a call of the first one with arguments that are not an
// object. Only JSON-RPC error objects fill the profile; any other outcome
// leaves that code 0 and its message empty.
errorProbeOutcome mcpProbeErrorBehavior(const core::Context& ctx, MCPClient& client, const std::vector<MCPTool>& tools);

}  // namespace pemtic::mcp
