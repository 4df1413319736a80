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

#include "core/report/headline.hpp"
#include "core/report/report_style.hpp"
#include "mcp/findings/review.hpp"
#include "mcp/run/check_server.hpp"
#include "mcp/verify/verifier.hpp"

namespace pemtic::mcp {

// The summary table's words: "new", "authentic", "CHANGED", "NEEDS REVIEW",
// "unreachable", "skipped", "error".
std::string_view statusLabel(ServerCheckStatus status);
// The same in the JSON report, all in one case for scripts: "new", "authentic",
// "changed", "needs_review", "unreachable", "skipped", "error".
std::string_view statusName(ServerCheckStatus status);

// One server's row of the report.
struct ServerRow {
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
    // The entry in the configuration file, and the server's part of the
    // SARIF log before its outcome (findings and anomalies).
    FindingLocation location;
    std::vector<Finding> sarif;
};

// The run's headline, then a table with one row per server, fitted to
// style.width when set, its status cells coloured with style.colour.
void printConfigSummary(const std::vector<ServerRow>& checks, const core::Headline& headline, std::ostream& out,
                        const core::ReportStyle& style = {});
// The full verification report of every changed server, the notes of the
// others, then the findings of every server that has any, after the table.
void printChangedDetails(const std::vector<ServerRow>& checks, std::ostream& out, bool colour = false);
// Opens with the run's "status" and "reason" (the headline's).
void printConfigJSON(const std::string& configPath, const std::vector<ServerRow>& checks, int exitStatus,
                     const core::Headline& headline, std::ostream& out);

}  // namespace pemtic::mcp
