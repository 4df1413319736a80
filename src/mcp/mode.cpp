#include "mcp/mode.hpp"

#include <cstdlib>
#include <optional>
#include <ostream>

#include "core/log.hpp"
#include "core/url.hpp"
#include "mcp/client.hpp"
#include "mcp/fingerprint_file.hpp"
#include "mcp/listing_checks.hpp"
#include "mcp/mcp_event.hpp"
#include "mcp/probe.hpp"
#include "mcp/report.hpp"
#include "mcp/review.hpp"
#include "mcp/sarif.hpp"
#include "mcp/verifier.hpp"
#include "siem/event_names.hpp"
#include "siem/header_list.hpp"

namespace pemtic::mcp {
namespace {

std::string headerText(const MCPModeOptions& options) {
    if (!options.headers.empty()) return options.headers;
    const char* env = std::getenv(kMCPHeadersEnv);
    return env != nullptr ? env : "";
}

}  // namespace

int runMCPMode(const core::Context& ctx, const MCPModeOptions& options, siem::SIEMSink& sink, core::Streams io) {
    const auto& [probeURL, loadPath, savePath, verify, jsonOut, callTools, headers, acceptFindings, sarifPath] =
        options;
    std::ostream& out = io.out;
    std::optional<MCPFingerprint> baseline;
    if (!loadPath.empty()) {
        auto loaded = LoadMCPFingerprintFromFile(loadPath);
        if (!loaded) {
            core::log::error("mcp load fingerprint failed", {{"error", loaded.error()}});
            return 1;
        }
        baseline = std::move(*loaded);
        core::log::info("mcp fingerprint loaded", {{"server", baseline->ServerID},
                                                   {"tools", baseline->ToolManifest.size()},
                                                   {"hash_prefix", baseline->CryptographicHash.substr(0, 16)}});
    }

    std::string target = probeURL;
    if (target.empty() && verify && baseline && !baseline->ServerURL.empty()) {
        target = baseline->ServerURL;
        core::log::info("auto-applied stored MCP server URL", {{"url", target}});
    }
    if (target.empty()) {
        // A verification that contacts nothing must not pass a CI gate.
        if (verify && baseline) {
            io.err << "mcp: -mcpverify has no server to verify: the baseline stores no server URL; give -mcpprobe "
                      "<url>\n";
            return 1;
        }
        if (baseline) {
            printMCPFingerprint(*baseline, jsonOut, out);
            return 0;
        }
        io.err << "mcp: provide -mcpprobe <url> and/or -mcpload <file>\n";
        return 1;
    }

    // Headers are secrets: they go to the server the user named, never to a
    // URL read from a file, which anyone who can edit it could point elsewhere.
    MCPClientOptions clientOptions;
    const std::string secretHeaders = headerText(options);
    if (!probeURL.empty())
        clientOptions.headers = siem::parseHeaderString(secretHeaders);
    else if (!secretHeaders.empty())
        core::log::warn("mcp: headers are sent only to a server named with -mcpprobe, not to a stored url");
    auto client = NewMCPClient(target, clientOptions);
    if (!client) {
        core::log::error("mcp probe failed", {{"error", client.error()}});
        return 1;
    }
    MCPProbeOptions probeOptions;
    probeOptions.calls = parseToolCallList(callTools);
    MCPServerListing listing;
    const MCPFingerprint* reference = verify && baseline ? &*baseline : nullptr;
    auto current = ProbeMCPServerWithBaseline(ctx, **client, reference, probeOptions, &listing);
    if (!current) {
        if (const auto status = (*client)->authFailure())
            io.err << "mcp: server requires authorization (HTTP " << *status << "); pass -mcp.headers or "
                   << kMCPHeadersEnv << (probeURL.empty() ? " with -mcpprobe <url>" : "") << "\n";
        core::log::error("mcp probe failed", {{"error", current.error()}});
        return 1;
    }

    std::optional<MCPVerificationResult> result;
    if (reference != nullptr) result = NewMCPVerifier().Verify(*baseline, *current);
    // A URL may carry a password; findings and SARIF logs get it redacted.
    const FindingLocation where{core::redactUrl(current->ServerURL)};
    const ReviewInputs reviewInputs{reference, result && result->IsAuthentic, acceptFindings};
    const MCPReview review = reviewFindings(checkServerListing(listing, current->ServerID, where), reviewInputs);
    current->Approved = approvalToStore(review, reviewInputs);

    if (!savePath.empty()) {
        if (auto st = SaveMCPFingerprintToFile(*current, savePath); !st)
            core::log::warn("mcp save fingerprint failed", {{"error", st.error()}});
    }
    if (!sarifPath.empty()) {
        std::vector<Finding> results = review.Findings;
        if (result)
            for (const auto& anomaly : result->Anomalies)
                results.push_back(anomalyFinding(anomaly, current->ServerID, where));
        if (auto st = writeSarifFile(sarifPath, results); !st)
            core::log::error("mcp sarif failed", {{"error", st.error()}});
    }

    if (result) {
        if (jsonOut)
            printMCPVerificationJSON(*result, out, &review);
        else
            printMCPVerification(*result, out, &review);
        const MCPVerificationEvent event = BuildMCPVerificationEvent(siem::kEventApp, "", *baseline, *result, &review);
        if (auto st = sink.Emit(ctx, event); !st) core::log::warn("mcp siem emit failed", {{"error", st.error()}});
        if (review.AcceptedNow) {
            baseline->Approved = true;
            if (auto st = SaveMCPFingerprintToFile(*baseline, loadPath); !st)
                core::log::warn("mcp baseline approval not saved", {{"error", st.error()}});
            else
                core::log::info("mcp baseline approved", {{"file", loadPath}});
        }
        return result->IsAuthentic && !review.needsReview() ? 0 : 2;
    }
    if (verify) {
        io.err << "mcp: -mcpverify requires -mcpload <baseline_fingerprint>\n";
        return 1;
    }
    printMCPFingerprint(*current, jsonOut, out, &review);
    return review.needsReview() ? 2 : 0;
}

}  // namespace pemtic::mcp
