#include "mcp/mode.hpp"

#include <cstdlib>
#include <optional>
#include <ostream>

#include "core/log.hpp"
#include "mcp/client.hpp"
#include "mcp/fingerprint_file.hpp"
#include "mcp/mcp_event.hpp"
#include "mcp/probe.hpp"
#include "mcp/report.hpp"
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
    const auto& [probeURL, loadPath, savePath, verify, jsonOut, callTools, headers] = options;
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
    auto current = ProbeMCPServerWithBaseline(ctx, **client, verify && baseline ? &*baseline : nullptr, probeOptions);
    if (!current) {
        if (const auto status = (*client)->authFailure())
            io.err << "mcp: server requires authorization (HTTP " << *status << "); pass -mcp.headers or "
                   << kMCPHeadersEnv << (probeURL.empty() ? " with -mcpprobe <url>" : "") << "\n";
        core::log::error("mcp probe failed", {{"error", current.error()}});
        return 1;
    }

    if (!savePath.empty()) {
        if (auto st = SaveMCPFingerprintToFile(*current, savePath); !st)
            core::log::warn("mcp save fingerprint failed", {{"error", st.error()}});
    }

    if (verify && baseline) {
        const MCPVerificationResult result = NewMCPVerifier().Verify(*baseline, *current);
        if (jsonOut)
            printMCPVerificationJSON(result, out);
        else
            printMCPVerification(result, out);
        const MCPVerificationEvent event = BuildMCPVerificationEvent(siem::kEventApp, "", *baseline, result);
        if (auto st = sink.Emit(ctx, event); !st) core::log::warn("mcp siem emit failed", {{"error", st.error()}});
        return result.IsAuthentic ? 0 : 2;
    }
    if (verify) {
        io.err << "mcp: -mcpverify requires -mcpload <baseline_fingerprint>\n";
        return 1;
    }
    printMCPFingerprint(*current, jsonOut, out);
    return 0;
}

}  // namespace pemtic::mcp
