#include "mcp/probe.hpp"

#include <algorithm>
#include <map>
#include <numeric>

#include "core/format.hpp"
#include "core/log.hpp"
#include "mcp/elapsed.hpp"
#include "mcp/error_probe.hpp"
#include "mcp/fingerprint_hash.hpp"
#include "mcp/hashing.hpp"
#include "mcp/input_generator.hpp"

namespace pemtic::mcp {
namespace {

std::string hashPrefix(const std::string& hash) { return hash.substr(0, 16); }

core::Time nowUTC() {
    const core::Time now = core::Time::now();
    return core::Time::fromUnix(now.unixSeconds(), now.nanos(), 0);
}

// Later probes of the same tool replace earlier ones; null inputs are not stored.
std::map<std::string, core::Json> storedInputs(const std::vector<MCPToolProbe>& probes) {
    std::map<std::string, core::Json> inputs;
    for (const auto& p : probes)
        if (!p.TestInput.is_null()) inputs[p.ToolName] = p.TestInput;
    return inputs;
}

MCPToolProbe probeTool(const core::Context& ctx, MCPClient& client, const MCPTool& tool,
                       const std::map<std::string, core::Json>& inputs) {
    core::Json arguments;
    if (auto it = inputs.find(tool.Name); it != inputs.end() && it->second.is_object()) {
        arguments = it->second;
        core::log::debug("mcp probe: reusing stored input", {{"tool", tool.Name}});
    } else {
        arguments = generateMinimalInput(tool.InputSchema);
    }

    const Stopwatch watch;
    auto result = client.CallTool(ctx, tool.Name, arguments);
    MCPToolProbe probe;
    probe.LatencyMs = watch.elapsedMs();
    probe.ToolName = tool.Name;
    probe.TestInput = std::move(arguments);

    if (!result) {
        probe.IsError = true;
        probe.ResponseHash = mcpHashString(result.error().message());
        probe.ResponseStructure = "error";
        probe.SchemaCompliant = false;
        return probe;
    }
    probe.IsError = result->IsError;
    probe.ResponseHash = mcpHashToolCallResult(*result);
    const std::vector<MCPContent> noItems;
    const auto& items = result->Content ? *result->Content : noItems;
    for (const auto& item : items)
        if (std::ranges::find(probe.ContentTypes, item.Type) == probe.ContentTypes.end())
            probe.ContentTypes.push_back(item.Type);
    for (const auto& type : probe.ContentTypes) {
        if (!probe.ResponseStructure.empty()) probe.ResponseStructure += '+';
        probe.ResponseStructure += type;
    }
    probe.SchemaCompliant = tool.OutputSchema.empty() || !items.empty();
    return probe;
}

double confidenceOf(const MCPFingerprint& fp) {
    double score = 0;
    if (!fp.ServerInfo.Name.empty() && !fp.ServerInfo.Version.empty()) score += 30;
    if (!fp.ToolManifest.empty()) score += 30;
    if (fp.ProbeCount > 0) score += 20;
    if (fp.ErrorProfile.InvalidMethodCode != 0) score += 10;
    if (fp.TimingProfile.InitializeMs > 0) score += 10;
    return std::min(score, 99.9);
}

}  // namespace

core::Result<MCPFingerprint> ProbeMCPServerWithBaseline(const core::Context& ctx, MCPClient& client,
                                                        const std::vector<MCPToolProbe>& baselineProbes) {
    MCPFingerprint fp;
    fp.SchemaVersion = kMCPFingerprintSchemaVersion;
    fp.GeneratedAt = nowUTC();
    fp.ServerURL = client.Endpoint();

    core::log::info("mcp probe: initializing", {{"endpoint", client.Endpoint()}});
    const Stopwatch initWatch;
    auto init = client.Initialize(ctx);
    if (!init) return core::failWrapped("mcp initialize failed", init.error());
    fp.TimingProfile.InitializeMs = initWatch.elapsedMs();
    fp.ServerInfo = init->ServerInfo;
    fp.ProtocolVersion = init->ProtocolVersion;
    fp.Capabilities = init->Capabilities;
    fp.ServerID = fp.ServerInfo.Name + "/" + fp.ServerInfo.Version;
    core::log::info(
        "mcp probe: initialized",
        {{"server", fp.ServerID}, {"protocol", fp.ProtocolVersion}, {"latency_ms", fp.TimingProfile.InitializeMs}});

    core::log::info("mcp probe: listing tools");
    const Stopwatch listWatch;
    auto tools = client.ListTools(ctx);
    if (!tools) return core::failWrapped("mcp tools/list failed", tools.error());
    fp.TimingProfile.ToolsListMs = listWatch.elapsedMs();

    for (const auto& tool : *tools)
        fp.ToolManifest.push_back(
            {tool.Name, tool.Description, mcpHashJSON(tool.InputSchema), mcpHashJSON(tool.OutputSchema)});
    core::log::info("mcp probe: tools listed", {{"count", tools->size()}});

    const auto inputs = storedInputs(baselineProbes);
    if (!inputs.empty())
        core::log::info("mcp probe: reusing stored test inputs", {{"tools_with_stored", inputs.size()}});

    core::log::info("mcp probe: probing tools", {{"count", tools->size()}});
    std::vector<double> latencies;
    for (const auto& tool : *tools) {
        MCPToolProbe probe = probeTool(ctx, client, tool, inputs);
        latencies.push_back(probe.LatencyMs);
        core::log::debug("mcp probe: tool probed",
                         {{"tool", probe.ToolName}, {"latency_ms", probe.LatencyMs}, {"is_error", probe.IsError}});
        fp.ToolProbes.push_back(std::move(probe));
    }
    if (!latencies.empty()) {
        fp.TimingProfile.AvgToolCallMs =
            std::accumulate(latencies.begin(), latencies.end(), 0.0) / static_cast<double>(latencies.size());
        fp.TimingProfile.MinToolCallMs = std::ranges::min(latencies);
        fp.TimingProfile.MaxToolCallMs = std::ranges::max(latencies);
    }

    core::log::info("mcp probe: error profiling");
    const errorProbeOutcome errors = mcpProbeErrorBehavior(ctx, client, *tools);
    fp.ErrorProfile = errors.Profile;
    fp.TimingProfile.ErrorResponseMs = errors.InvalidMethodMs;

    fp.ProbeCount = static_cast<std::int64_t>(fp.ToolProbes.size());
    fp.CryptographicHash = generateMCPHash(fp);
    fp.ConfidenceScore = confidenceOf(fp);
    core::log::info("mcp probe: complete", {{"server", fp.ServerID},
                                            {"tools", fp.ToolManifest.size()},
                                            {"probes", static_cast<long long>(fp.ProbeCount)},
                                            {"confidence", core::strformat("%.1f%%", fp.ConfidenceScore)},
                                            {"hash_prefix", hashPrefix(fp.CryptographicHash)}});
    return fp;
}

}  // namespace pemtic::mcp
