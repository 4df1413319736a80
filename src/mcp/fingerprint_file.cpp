#include "mcp/fingerprint_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "core/atomic_file.hpp"
#include "core/fd_io.hpp"
#include "core/json_read.hpp"
#include "core/log.hpp"
#include "core/unique_fd.hpp"
#include "mcp/normalized_json.hpp"

namespace pemtic::mcp {
namespace {

using core::Json;
using core::JsonWriter;
using core::ObjectReader;
using core::Status;

void writeToolProbe(JsonWriter& w, const MCPToolProbe& p) {
    w.beginObject();
    w.member("tool_name", p.ToolName);
    w.key("test_input");
    writeNormalizedValue(w, p.TestInput);
    w.member("response_hash", p.ResponseHash);
    w.member("response_structure", p.ResponseStructure);
    w.key("content_types");
    if (p.ContentTypes.empty())
        w.null();
    else
        w.stringList(p.ContentTypes);
    w.member("latency_ms", p.LatencyMs);
    w.member("is_error", p.IsError);
    w.member("schema_compliant", p.SchemaCompliant);
    w.endObject();
}

void writeTimingProfile(JsonWriter& w, const MCPTimingProfile& t) {
    w.beginObject()
        .member("initialize_ms", t.InitializeMs)
        .member("tools_list_ms", t.ToolsListMs)
        .member("avg_tool_call_ms", t.AvgToolCallMs)
        .member("min_tool_call_ms", t.MinToolCallMs)
        .member("max_tool_call_ms", t.MaxToolCallMs)
        .member("error_response_ms", t.ErrorResponseMs)
        .endObject();
}

Status decodeManifestEntry(const Json& v, MCPToolManifest& m) {
    return ObjectReader(v, "MCPToolManifest")
        .read("name", m.Name)
        .read("description", m.Description)
        .read("input_schema_hash", m.InputSchemaHash)
        .read("output_schema_hash", m.OutputSchemaHash)
        .status();
}

Status decodeToolProbe(const Json& v, MCPToolProbe& p) {
    return ObjectReader(v, "MCPToolProbe")
        .read("tool_name", p.ToolName)
        .read("test_input", p.TestInput)
        .read("response_hash", p.ResponseHash)
        .read("response_structure", p.ResponseStructure)
        .read("content_types", p.ContentTypes)
        .read("latency_ms", p.LatencyMs)
        .read("is_error", p.IsError)
        .read("schema_compliant", p.SchemaCompliant)
        .status();
}

Status decodeErrorProfile(const Json& v, MCPErrorProfile& e) {
    return ObjectReader(v, "MCPErrorProfile")
        .read("invalid_method_code", e.InvalidMethodCode)
        .read("invalid_method_message", e.InvalidMethodMessage)
        .read("invalid_params_code", e.InvalidParamsCode)
        .read("invalid_params_message", e.InvalidParamsMessage)
        .read("missing_tool_code", e.MissingToolCode)
        .read("missing_tool_message", e.MissingToolMessage)
        .read("error_consistency", e.ErrorConsistency)
        .status();
}

Status decodeTimingProfile(const Json& v, MCPTimingProfile& t) {
    return ObjectReader(v, "MCPTimingProfile")
        .read("initialize_ms", t.InitializeMs)
        .read("tools_list_ms", t.ToolsListMs)
        .read("avg_tool_call_ms", t.AvgToolCallMs)
        .read("min_tool_call_ms", t.MinToolCallMs)
        .read("max_tool_call_ms", t.MaxToolCallMs)
        .read("error_response_ms", t.ErrorResponseMs)
        .status();
}

}  // namespace

void writeToolManifestEntry(JsonWriter& w, const MCPToolManifest& m) {
    w.beginObject();
    w.member("name", m.Name);
    if (!m.Description.empty()) w.member("description", m.Description);
    w.member("input_schema_hash", m.InputSchemaHash);
    if (!m.OutputSchemaHash.empty()) w.member("output_schema_hash", m.OutputSchemaHash);
    w.endObject();
}

void writeErrorProfile(JsonWriter& w, const MCPErrorProfile& e) {
    w.beginObject();
    w.member("invalid_method_code", e.InvalidMethodCode);
    if (!e.InvalidMethodMessage.empty()) w.member("invalid_method_message", e.InvalidMethodMessage);
    if (e.InvalidParamsCode != 0) w.member("invalid_params_code", e.InvalidParamsCode);
    if (!e.InvalidParamsMessage.empty()) w.member("invalid_params_message", e.InvalidParamsMessage);
    if (e.MissingToolCode != 0) w.member("missing_tool_code", e.MissingToolCode);
    if (!e.MissingToolMessage.empty()) w.member("missing_tool_message", e.MissingToolMessage);
    w.member("error_consistency", e.ErrorConsistency);
    w.endObject();
}

core::Result<std::string> encodeMCPFingerprintFile(const MCPFingerprint& fp) {
    JsonWriter w(2);
    w.beginObject();
    w.member("schema_version", fp.SchemaVersion);
    w.member("server_id", fp.ServerID);
    w.key("server_info");
    writeServerInfo(w, fp.ServerInfo);
    w.member("protocol_version", fp.ProtocolVersion);
    w.key("capabilities");
    writeCapabilities(w, fp.Capabilities);
    w.key("tool_manifest").beginArray();
    for (const auto& m : fp.ToolManifest) writeToolManifestEntry(w, m);
    w.endArray();
    if (!fp.ToolProbes.empty()) {
        w.key("tool_probes").beginArray();
        for (const auto& p : fp.ToolProbes) writeToolProbe(w, p);
        w.endArray();
    }
    w.key("error_profile");
    writeErrorProfile(w, fp.ErrorProfile);
    w.key("timing_profile");
    writeTimingProfile(w, fp.TimingProfile);
    w.member("cryptographic_hash", fp.CryptographicHash);
    w.member("generated_at", core::formatRFC3339Nano(fp.GeneratedAt));
    w.member("probe_count", fp.ProbeCount);
    w.member("confidence_score", fp.ConfidenceScore);
    if (!fp.ServerURL.empty()) w.member("server_url", fp.ServerURL);
    if (!fp.Notes.empty()) w.member("notes", fp.Notes);
    w.endObject();
    auto text = std::move(w).finish();
    if (text) *text += '\n';
    return text;
}

core::Result<MCPFingerprint> decodeMCPFingerprint(std::string_view text) {
    auto json = core::parseFirstJsonValue(text);
    if (!json) return core::fail(json.error());
    MCPFingerprint fp;
    auto st =
        ObjectReader(*json, "MCPFingerprint")
            .read("schema_version", fp.SchemaVersion)
            .read("server_id", fp.ServerID)
            .readWith("server_info", [&](const Json& v) { return decodeServerInfo(v, fp.ServerInfo); })
            .read("protocol_version", fp.ProtocolVersion)
            .readWith("capabilities", [&](const Json& v) { return decodeCapabilities(v, fp.Capabilities); })
            .readWith("tool_manifest",
                      [&](const Json& v) { return core::decodeList(v, fp.ToolManifest, decodeManifestEntry); })
            .readWith("tool_probes", [&](const Json& v) { return core::decodeList(v, fp.ToolProbes, decodeToolProbe); })
            .readWith("error_profile", [&](const Json& v) { return decodeErrorProfile(v, fp.ErrorProfile); })
            .readWith("timing_profile", [&](const Json& v) { return decodeTimingProfile(v, fp.TimingProfile); })
            .read("cryptographic_hash", fp.CryptographicHash)
            .read("generated_at", fp.GeneratedAt)
            .read("probe_count", fp.ProbeCount)
            .read("confidence_score", fp.ConfidenceScore)
            .read("server_url", fp.ServerURL)
            .read("notes", fp.Notes)
            .status();
    if (!st) return core::fail(st.error());
    return fp;
}

core::Status SaveMCPFingerprintToFile(const MCPFingerprint& fp, const std::string& path) {
    auto size = core::replaceFileAtomically(path, [&] { return encodeMCPFingerprintFile(fp); });
    if (!size) return core::fail(size.error());
    core::log::info("mcp fingerprint saved", {{"file", path}, {"bytes", static_cast<long long>(*size)}});
    return {};
}

core::Result<MCPFingerprint> LoadMCPFingerprintFromFile(const std::string& path) {
    core::UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0) return core::failWrapped("open for read", core::systemError("open", path, errno));
    auto text = core::readAll(file.get(), path);
    if (!text) return core::failWrapped("decode", text.error());
    auto fp = decodeMCPFingerprint(*text);
    if (!fp) return core::failWrapped("decode", fp.error());
    if (fp->SchemaVersion.empty() || fp->ServerID.empty())
        return core::fail("invalid fingerprint: missing required fields (schema_version, server_id)");
    return fp;
}

}  // namespace pemtic::mcp
