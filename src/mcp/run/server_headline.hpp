#pragma once
// The headline of an MCP server check (verification, or a probe that takes
// a new fingerprint) and of a configuration run. A configuration states its
// worst server with a count, ranked as the exit status ranks them: changed,
// then needing review, then not checked, then new, then authentic.

#include <string>
#include <string_view>
#include <vector>

#include "core/report/headline.hpp"
#include "mcp/run/check_server.hpp"
#include "mcp/run/config_report.hpp"

namespace pemtic::mcp {

// new → NEW, authentic → AUTHENTIC, changed → NOT AUTHENTIC, needs review →
// NEEDS REVIEW, unreachable, skipped and error → COULD NOT CHECK.
core::Verdict serverVerdict(ServerCheckStatus status);

// A verification as the check settles it: NOT AUTHENTIC with its first
// failing difference, NEEDS REVIEW when it passed but an error finding
// nobody accepted waits (review may be null), else AUTHENTIC with the match.
core::Headline mcpVerificationHeadline(const MCPVerificationResult& verification, const MCPReview* review,
                                       std::string subject);

// One server: its verdict, why (the first failing difference, the first
// error finding waiting for a person, the error that stopped the check, the
// match of an authentic server) and the server.
core::Headline serverHeadline(const ServerCheck& check);
// The same for a row of a configuration run, about the entry's name.
core::Headline serverRowHeadline(const ServerRow& row);

// "NOT AUTHENTIC: 1 of 5 servers changed, 1 needs review, 1 not checked
// (config PATH)"; "AUTHENTIC: 3 of 3 servers authentic (config PATH)".
core::Headline configHeadline(const std::vector<ServerRow>& rows, std::string_view configPath);

}  // namespace pemtic::mcp
