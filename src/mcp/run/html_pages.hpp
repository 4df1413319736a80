#pragma once
// The HTML pages of the MCP line (-html FILE): one server's check and a
// configuration run. Each is one self-contained page
// (core/report/html_page.hpp) opening with the run's headline.

#include <string>
#include <vector>

#include "core/report/headline.hpp"
#include "mcp/run/check_server.hpp"
#include "mcp/run/config_report.hpp"

namespace pemtic::mcp {

// What a person reviews about one server: its aspect scores against their
// thresholds, the anomalies with the old and the new text, the changed tool
// descriptions, and the findings with their remediation.
std::string serverDetailsHtml(const std::optional<MCPVerificationResult>& verification, const MCPReview* review);

// A single server (-mcpprobe, -mcpcmd): the headline, then its details.
std::string serverPage(const ServerCheck& check, const core::Headline& headline);

// A configuration run: the status table (one row per server, its status
// coloured), then each server with anything to review.
std::string configPage(const std::vector<ServerRow>& rows, const core::Headline& headline,
                       const std::string& configPath);

}  // namespace pemtic::mcp
