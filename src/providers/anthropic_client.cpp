#include "providers/anthropic_client.hpp"

#include <vector>

#include "providers/json_exchange.hpp"

namespace pemtic::providers {
namespace {

// "text" of every content block, in order; "type" is decoded but not used.
core::Result<std::vector<std::string>> contentTexts(const core::Json& reply) {
    std::vector<std::string> texts;
    core::ObjectReader top(reply, "message");
    top.readWith("content", [&](const core::Json& blocks) {
        return forEachElement(blocks, [&](const core::Json& block) -> core::Status {
            std::string text;
            std::string type;
            core::ObjectReader b(block, "contentBlock");
            b.read("text", text).read("type", type);
            if (auto st = b.status(); !st) return st;
            texts.push_back(std::move(text));
            return {};
        });
    });
    if (auto st = top.status(); !st) return core::fail(st.error());
    return texts;
}

}  // namespace

core::Result<std::string> messageText(const core::Json& reply) {
    auto texts = contentTexts(reply);
    if (!texts) return core::fail(texts.error());
    if (texts->empty()) return core::fail("no content");
    return std::move(texts->front());
}

core::Result<std::string> AnthropicClient::Generate(const core::Context& ctx, std::string_view prompt) const {
    if (f_.APIKey.empty()) return core::fail("ANTHROPIC_API_KEY is required");
    auto body = chatMessagesBody(prompt, f_.Model, f_.Temperature, f_.TopP);
    if (!body) return core::fail(body.error());

    core::HttpHeaders headers;
    core::setHeader(headers, "content-type", "application/json");
    core::setHeader(headers, "anthropic-version", "2023-06-01");
    core::setHeader(headers, "x-api-key", f_.APIKey);

    const std::string url = apiBase_ + "/v1/messages";
    if (auto st = checkRequestURL(url); !st) return core::fail(st.error());
    auto reply = postJson(ctx, f_.HTTP.get(), url, std::move(headers), std::move(*body), "anthropic");
    if (!reply) return core::fail(reply.error());
    return messageText(*reply);
}

}  // namespace pemtic::providers
