#pragma once
// The stored identity of one MCP server: who it says it is, which tools it
// offers with which schemas, how its tools answer fixed test calls, how it
// reports errors and how fast it answers.

#include <cstdint>
#include <string>
#include <vector>

#include "core/json_read.hpp"
#include "core/time.hpp"
#include "mcp/protocol.hpp"

namespace pemtic::mcp {

inline constexpr const char* kMCPFingerprintSchemaVersion = "1.0";

struct MCPToolManifest {
    std::string Name;
    std::string Description;       // omitted when empty
    std::string InputSchemaHash;   // always written, empty without a schema
    std::string OutputSchemaHash;  // omitted when empty
};

struct MCPToolProbe {
    std::string ToolName;
    core::Json TestInput;  // the arguments sent; null when unknown
    std::string ResponseHash;
    // Content types joined with "+", "error" for a failed call, or empty.
    std::string ResponseStructure;
    std::vector<std::string> ContentTypes;  // written as null when empty
    double LatencyMs = 0;
    bool IsError = false;
    bool SchemaCompliant = false;
};

// The codes and messages of the JSON-RPC error objects the invalid requests
// drew; 0 and empty where no error object came back.
struct MCPErrorProfile {
    std::int64_t InvalidMethodCode = 0;
    std::string InvalidMethodMessage;
    std::int64_t InvalidParamsCode = 0;
    std::string InvalidParamsMessage;
    std::int64_t MissingToolCode = 0;
    std::string MissingToolMessage;
    double ErrorConsistency = 0;
};

// Whole milliseconds, except the average.
struct MCPTimingProfile {
    double InitializeMs = 0;
    double ToolsListMs = 0;
    double AvgToolCallMs = 0;
    double MinToolCallMs = 0;
    double MaxToolCallMs = 0;
    double ErrorResponseMs = 0;
};

struct MCPFingerprint {
    std::string SchemaVersion;
    std::string ServerID;  // server name "/" server version
    MCPServerInfo ServerInfo;
    std::string ProtocolVersion;
    MCPCapabilities Capabilities;
    std::vector<MCPToolManifest> ToolManifest;  // server's order
    std::vector<MCPToolProbe> ToolProbes;       // omitted when empty
    MCPErrorProfile ErrorProfile;
    MCPTimingProfile TimingProfile;
    std::string CryptographicHash;
    core::Time GeneratedAt;
    std::int64_t ProbeCount = 0;
    double ConfidenceScore = 0;
    std::string ServerURL;  // omitted when empty
    std::string Notes;      // omitted when empty; carried along, never set
};

}  // namespace pemtic::mcp
