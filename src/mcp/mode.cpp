#include "mcp/mode.hpp"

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

namespace pemtic::mcp {

int runMCPMode(const core::Context& ctx, const MCPModeOptions& options, siem::SIEMSink& sink, core::Streams io) {
    const auto& [probeURL, loadPath, savePath, verify, jsonOut] = options;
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
        if (baseline) {
            printMCPFingerprint(*baseline, jsonOut, out);
            return 0;
        }
        io.err << "mcp: provide -mcpprobe <url> and/or -mcpload <file>\n";
        return 1;
    }

    auto client = NewMCPClient(target);
    if (!client) {
        core::log::error("mcp probe failed", {{"error", client.error()}});
        return 1;
    }
    const std::vector<MCPToolProbe> noProbes;
    const auto& storedProbes = verify && baseline ? baseline->ToolProbes : noProbes;
    auto current = ProbeMCPServerWithBaseline(ctx, **client, storedProbes);
    if (!current) {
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
