#include "mcp/client.hpp"

#include <algorithm>

#include "core/log.hpp"
#include "core/text.hpp"
#include "core/url.hpp"
#include "core/version.hpp"
#include "mcp/reply_reader.hpp"

namespace pemtic::mcp {
namespace {

callOutcome failed(core::Error err) { return {std::nullopt, std::move(err)}; }

// Visible ASCII only: anything else could not be sent back as a header value,
// and every later request would fail on it.
bool isHeaderSafe(std::string_view v) {
    return std::ranges::all_of(v, [](char c) { return c > 0x20 && c < 0x7F; });
}

}  // namespace

MCPClient::MCPClient(std::string endpoint, std::shared_ptr<core::HttpClient> http, const MCPClientOptions& options)
    : endpoint_(std::move(endpoint)), http_(std::move(http)), options_(options) {}

std::int64_t MCPClient::allocID() {
    std::lock_guard lock(mu_);
    return nextID_++;
}

std::string MCPClient::sessionID() const {
    std::lock_guard lock(mu_);
    return sessionID_;
}

std::string MCPClient::protocolVersion() const {
    std::lock_guard lock(mu_);
    return protocolVersion_;
}

core::HttpRequest MCPClient::newPost(std::string body) const {
    core::HttpRequest req;
    req.method = "POST";
    req.url = endpoint_;
    req.body = std::move(body);
    req.headers = {{"Content-Type", "application/json"}, {"Accept", "application/json, text/event-stream"}};
    std::lock_guard lock(mu_);
    if (!sessionID_.empty()) req.headers.push_back({"Mcp-Session-Id", sessionID_});
    if (!protocolVersion_.empty()) req.headers.push_back({"MCP-Protocol-Version", protocolVersion_});
    return req;
}

void MCPClient::rememberSession(const core::HttpResponse& response) {
    std::string session = response.header("Mcp-Session-Id");
    if (session.empty()) return;
    std::lock_guard lock(mu_);
    sessionID_ = std::move(session);
}

callOutcome MCPClient::call(const core::Context& ctx, std::string_view method,
                            const std::optional<core::Json>& params) {
    const std::int64_t id = allocID();
    auto body = encodeRequest(id, method, params);
    if (!body) return failed(core::wrap("marshal request", body.error()));
    if (auto url = core::parseUrl(endpoint_); !url) return failed(core::wrap("new request", url.error()));

    core::HttpRequest req = newPost(std::move(*body));
    replyReader reader(id, options_.maxResponseBytes, kMaxErrorBodyBytes);
    req.onHead = [&reader](int status, const core::HttpHeaders& headers) { reader.onHead(status, headers); };
    req.onBody = [&reader](std::string_view chunk) { return reader.onBody(chunk); };

    auto resp = http_->send(ctx, req);
    if (!resp) return failed(core::wrap("http do", resp.error()));
    if (!reader.sawHead()) reader.onHead(resp->status, resp->headers);
    // Error replies can carry the session too.
    rememberSession(*resp);
    if (resp->status >= 300)
        return failed(core::Error("mcp http " + std::to_string(resp->status) + ": " + reader.errorBody()));

    auto decoded = reader.response();
    if (!decoded) return failed(decoded.error());
    if (!decoded->ID || *decoded->ID != id) {
        const std::string got = decoded->ID ? std::to_string(*decoded->ID) : "<nil>";
        return failed(core::Error("response id mismatch: got " + got + ", want " + std::to_string(id)));
    }
    if (decoded->Error) {
        core::Error rpcError("rpc error " + std::to_string(decoded->Error->Code) + ": " + decoded->Error->Message);
        return {std::move(*decoded), std::move(rpcError)};
    }
    return {std::move(*decoded), std::nullopt};
}

core::Status MCPClient::notify(const core::Context& ctx, std::string_view method) {
    auto body = encodeNotification(method);
    if (!body) return core::failWrapped("marshal notification", body.error());
    if (auto url = core::parseUrl(endpoint_); !url) return core::fail(url.error());

    core::HttpRequest req = newPost(std::move(*body));
    // Nothing in the reply is used: read a bounded part of it and drop it.
    req.maxBodyBytes = kMaxErrorBodyBytes;
    req.onBody = [](std::string_view) { return true; };
    auto resp = http_->send(ctx, req);
    if (!resp) return core::fail(resp.error());
    if (resp->status >= 400)
        return core::fail("mcp notify " + std::string(method) + ": http " + std::to_string(resp->status));
    return {};
}

core::Result<MCPInitializeResult> MCPClient::Initialize(const core::Context& ctx) {
    const core::Json params = {
        {"protocolVersion", kRequestedProtocolVersion},
        {"capabilities", core::Json::object()},
        {"clientInfo", {{"name", "Pemtic"}, {"version", core::kVersion}}},
    };
    auto out = call(ctx, "initialize", params);
    if (!out.ok()) return core::failWrapped("initialize", *out.error);
    if (!out.response->Result)
        return core::failWrapped("unmarshal initialize result", core::Error("response has no result"));
    auto result = decodeInitializeResult(*out.response->Result);
    if (!result) return core::failWrapped("unmarshal initialize result", result.error());

    // Every later message names the version the server chose.
    if (!result->ProtocolVersion.empty() && isHeaderSafe(result->ProtocolVersion)) {
        std::lock_guard lock(mu_);
        protocolVersion_ = result->ProtocolVersion;
    }
    if (auto st = notify(ctx, "notifications/initialized"); !st)
        core::log::warn("mcp: failed to send initialized notification", {{"error", st.error()}});
    return result;
}

core::Result<std::vector<MCPTool>> MCPClient::ListTools(const core::Context& ctx) {
    auto out = call(ctx, "tools/list", std::nullopt);
    if (!out.ok()) return core::failWrapped("tools/list", *out.error);
    if (!out.response->Result) return core::failWrapped("unmarshal tools/list", core::Error("response has no result"));
    auto result = decodeToolsListResult(*out.response->Result);
    if (!result) return core::failWrapped("unmarshal tools/list", result.error());
    return std::move(result->Tools);
}

core::Result<MCPToolCallResult> MCPClient::CallTool(const core::Context& ctx, std::string_view name,
                                                    const core::Json& arguments) {
    const core::Json params = {{"arguments", arguments}, {"name", name}};
    auto out = call(ctx, "tools/call", params);
    if (!out.ok()) return core::failWrapped("tool call " + core::quote(name), *out.error);
    if (!out.response->Result)
        return core::failWrapped("unmarshal tool call result", core::Error("response has no result"));
    auto result = decodeToolCallResult(*out.response->Result);
    if (!result) return core::failWrapped("unmarshal tool call result", result.error());
    return result;
}

core::Result<std::unique_ptr<MCPClient>> NewMCPClient(std::string endpoint, const MCPClientOptions& options) {
    while (!endpoint.empty() && endpoint.back() == '/') endpoint.pop_back();
    core::HttpClientOptions httpOptions;
    httpOptions.timeout = options.timeout;
    httpOptions.userAgent = std::string("pemtic/") + core::kVersion;
    auto http = core::HttpClient::create(httpOptions);
    if (!http) return core::fail(http.error());
    return std::make_unique<MCPClient>(std::move(endpoint), std::move(*http), options);
}

}  // namespace pemtic::mcp
