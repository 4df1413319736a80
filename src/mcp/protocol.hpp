#pragma once
// The MCP records the client exchanges with a server (handshake, tool list,
// tool call results) and their lenient decoders: unknown members are
// ignored, missing or null members keep empty values, a wrong type is an
// error.

#include <optional>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "core/json_read.hpp"
#include "core/json_writer.hpp"

namespace pemtic::mcp {

struct MCPServerInfo {
    std::string Name;
    std::string Version;
};

struct MCPToolCapability {
    bool ListChanged = false;  // "listChanged", omitted when false
};

struct MCPResourceCapability {
    bool Subscribe = false;    // "subscribe", omitted when false
    bool ListChanged = false;  // "listChanged", omitted when false
};

struct MCPPromptCapability {
    bool ListChanged = false;  // "listChanged", omitted when false
};

// A capability is present when the server named it, even as an empty object.
struct MCPCapabilities {
    std::optional<MCPToolCapability> Tools;
    std::optional<MCPResourceCapability> Resources;
    std::optional<MCPPromptCapability> Prompts;
};

struct MCPInitializeResult {
    std::string ProtocolVersion;
    MCPCapabilities Capabilities;
    MCPServerInfo ServerInfo;
};

struct MCPTool {
    std::string Name;
    std::string Description;
    // The schemas as compact JSON text of the received values; empty when the
    // server gave none. Only their normalized digests are ever compared.
    std::string InputSchema;
    std::string OutputSchema;
};

struct MCPToolsListResult {
    std::vector<MCPTool> Tools;
};

// One content item of a tool result; members other than these two are dropped.
struct MCPContent {
    std::string Type;
    std::string Text;  // omitted when empty
};

struct MCPToolCallResult {
    // Absent when the result carried no content list (or null), which hashes
    // differently from an empty list.
    std::optional<std::vector<MCPContent>> Content;
    bool IsError = false;
};

core::Result<MCPInitializeResult> decodeInitializeResult(const core::Json& v);
core::Result<MCPToolsListResult> decodeToolsListResult(const core::Json& v);
core::Result<MCPToolCallResult> decodeToolCallResult(const core::Json& v);

core::Status decodeServerInfo(const core::Json& v, MCPServerInfo& out);
core::Status decodeCapabilities(const core::Json& v, MCPCapabilities& out);

// {"name", "version"}, both always written.
void writeServerInfo(core::JsonWriter& w, const MCPServerInfo& info);
// An object holding only the capabilities the server named.
void writeCapabilities(core::JsonWriter& w, const MCPCapabilities& caps);

}  // namespace pemtic::mcp
