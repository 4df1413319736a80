#pragma once
// The Markdown summaries of the MCP line, for a CI job's summary page
// (-summary, GITHUB_STEP_SUMMARY): the headline, a table (the aspect scores
// of a verified server, the tools of a new one, one row per server of a
// configuration), what changed with was and now, and the findings with
// their remediation. Everything the servers say is escaped for Markdown.

#include <string>
#include <string_view>
#include <vector>

#include "core/report/headline.hpp"
#include "mcp/run/check_server.hpp"
#include "mcp/run/config_report.hpp"

namespace pemtic::mcp {

// One server, verified or probed (a new fingerprint) or not reached.
// timingDecides: -mcp.timing fail, under which the timing aspect counts.
std::string serverSummary(const ServerCheck& check, bool timingDecides);

// A configuration run: its headline (configHeadline, as the text report
// states it), one row per server, then the differences of every server that
// changed and the findings of every server that has any.
std::string configSummary(const std::vector<ServerRow>& rows, const core::Headline& headline, bool timingDecides);

}  // namespace pemtic::mcp
