#pragma once
// The report of a client-configuration check: one summary table row per
// server, then the details of the servers that changed; or one JSON document
// with an entry per server.

#include <cstddef>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "mcp/review.hpp"
#include "mcp/verifier.hpp"

namespace pemtic::mcp {

enum class ServerCheckStatus {
    New,          // no baseline yet: probed and saved as the approved one
    Authentic,    // matches its baseline
    Changed,      // differs from its baseline
    NeedsReview,  // a finding of severity error waits for a person (-mcp.accept-findings)
    Unreachable,  // could not be probed
    Skipped,      // the entry or its name cannot be used
    Failed,       // its baseline cannot be read or written
};

// "new", "authentic", "CHANGED", "NEEDS REVIEW", "unreachable", "skipped", "error".
std::string_view statusLabel(ServerCheckStatus status);
// Whether the status means the server was not checked.
bool isUnchecked(ServerCheckStatus status);

struct ServerCheck {
    std::string name;
    std::string transport;  // "stdio", "http", or "" for an unusable entry
    std::optional<std::size_t> tools;
    ServerCheckStatus status = ServerCheckStatus::Skipped;
    std::optional<double> matchPercentage;
    // The first anomaly of a changed server, or why it was not checked.
    std::string firstAnomaly;
    std::string baselinePath;
    std::optional<MCPVerificationResult> verification;
    // The static checks' findings on the entry and its server.
    std::optional<MCPReview> review;
};

void printConfigSummary(const std::vector<ServerCheck>& checks, std::ostream& out);
// The full verification report of every changed server, then the findings
// of every server that has any, after the table.
void printChangedDetails(const std::vector<ServerCheck>& checks, std::ostream& out);
void printConfigJSON(const std::string& configPath, const std::vector<ServerCheck>& checks, int exitStatus,
                     std::ostream& out);

}  // namespace pemtic::mcp
