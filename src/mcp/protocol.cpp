#include "mcp/protocol.hpp"

namespace pemtic::mcp {
namespace {

using core::Json;
using core::ObjectReader;
using core::Status;

// A schema as text: the compact form of the received value; null counts as none.
Status decodeSchema(const Json& v, std::string& out) {
    if (v.is_null()) return {};
    out = v.dump(-1, ' ', false, Json::error_handler_t::replace);
    return {};
}

Status decodeTool(const Json& v, MCPTool& tool) {
    return ObjectReader(v, "MCPTool")
        .read("name", tool.Name)
        .read("description", tool.Description)
        .readWith("inputSchema", [&](const Json& s) { return decodeSchema(s, tool.InputSchema); })
        .readWith("outputSchema", [&](const Json& s) { return decodeSchema(s, tool.OutputSchema); })
        .status();
}

Status decodeContent(const Json& v, MCPContent& item) {
    return ObjectReader(v, "MCPContent").read("type", item.Type).read("text", item.Text).status();
}

}  // namespace

core::Result<MCPInitializeResult> decodeInitializeResult(const Json& v) {
    MCPInitializeResult r;
    auto st = ObjectReader(v, "MCPInitializeResult")
                  .read("protocolVersion", r.ProtocolVersion)
                  .readWith("capabilities", [&](const Json& c) { return core::readRecord(c, r.Capabilities); })
                  .readWith("serverInfo", [&](const Json& s) { return core::readRecord(s, r.ServerInfo); })
                  .status();
    if (!st) return core::fail(st.error());
    return r;
}

core::Result<MCPToolsListResult> decodeToolsListResult(const Json& v) {
    MCPToolsListResult r;
    auto st = ObjectReader(v, "MCPToolsListResult")
                  .readWith("tools", [&](const Json& list) { return core::decodeList(list, r.Tools, decodeTool); })
                  .status();
    if (!st) return core::fail(st.error());
    return r;
}

core::Result<MCPToolCallResult> decodeToolCallResult(const Json& v) {
    MCPToolCallResult r;
    auto st = ObjectReader(v, "MCPToolCallResult")
                  .readWith("content",
                            [&](const Json& list) {
                                std::vector<MCPContent> items;
                                auto s = core::decodeList(list, items, decodeContent);
                                if (s) r.Content = std::move(items);
                                return s;
                            })
                  .read("isError", r.IsError)
                  .status();
    if (!st) return core::fail(st.error());
    return r;
}

}  // namespace pemtic::mcp
