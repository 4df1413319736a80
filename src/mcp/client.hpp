#pragma once
// JSON-RPC 2.0 over HTTP with one MCP server: every request and notification
// is one POST to the endpoint. A reply is read as one JSON document, or as an
// event stream when the server answers with text/event-stream. The client
// keeps the server's session id and, after the handshake, the protocol
// version the server chose, and sends both with every later message.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/context.hpp"
#include "core/error.hpp"
#include "core/http.hpp"
#include "core/json_read.hpp"
#include "mcp/jsonrpc.hpp"
#include "mcp/protocol.hpp"

namespace pemtic::mcp {

// The protocol version the handshake asks for.
inline constexpr const char* kRequestedProtocolVersion = "2025-06-18";
// Error bodies are quoted up to this many bytes.
inline constexpr std::size_t kMaxErrorBodyBytes = 1'048'576;

struct MCPClientOptions {
    // Limit of one exchange: connection, headers and body.
    std::chrono::nanoseconds timeout = std::chrono::seconds(30);
    // Largest reply body read, event streams included; a longer one fails.
    std::size_t maxResponseBytes = 32 * 1024 * 1024;
};

// What call gives back: the decoded response, or only an error. A JSON-RPC
// error object gives both: the response and "rpc error <code>: <message>".
struct callOutcome {
    std::optional<jsonRPCResponse> response;
    std::optional<core::Error> error;

    [[nodiscard]] bool ok() const { return !error.has_value(); }
};

class MCPClient {
public:
    MCPClient(std::string endpoint, std::shared_ptr<core::HttpClient> http, const MCPClientOptions& options);
    MCPClient(const MCPClient&) = delete;
    MCPClient& operator=(const MCPClient&) = delete;

    [[nodiscard]] const std::string& Endpoint() const { return endpoint_; }

    // The handshake: "initialize", then the "notifications/initialized"
    // notification, whose failure is only logged.
    core::Result<MCPInitializeResult> Initialize(const core::Context& ctx);
    // One "tools/list" request; a continuation cursor is not followed.
    core::Result<std::vector<MCPTool>> ListTools(const core::Context& ctx);
    // A result with "isError": true is a result, not an error.
    core::Result<MCPToolCallResult> CallTool(const core::Context& ctx, std::string_view name,
                                             const core::Json& arguments);

    // One request with the next id; params left out of the message when absent.
    callOutcome call(const core::Context& ctx, std::string_view method, const std::optional<core::Json>& params);
    // One notification (no id); any status below 400 is success.
    core::Status notify(const core::Context& ctx, std::string_view method);
    // Ids run 1, 2, 3, ... over the life of the client.
    std::int64_t allocID();

    [[nodiscard]] std::string sessionID() const;
    [[nodiscard]] std::string protocolVersion() const;

private:
    core::HttpRequest newPost(std::string body) const;
    void rememberSession(const core::HttpResponse& response);

    std::string endpoint_;
    std::shared_ptr<core::HttpClient> http_;
    MCPClientOptions options_;

    mutable std::mutex mu_;  // never held during an exchange
    std::string sessionID_;
    std::string protocolVersion_;
    std::int64_t nextID_ = 1;
};

// A client for endpoint (trailing "/" removed) with its own HTTP client.
core::Result<std::unique_ptr<MCPClient>> NewMCPClient(std::string endpoint, const MCPClientOptions& options = {});

}  // namespace pemtic::mcp
