#include "providers/openai_compat_client.hpp"

#include <vector>

#include "providers/json_exchange.hpp"

namespace pemtic::providers {
namespace {

// "content" of the message of every choice, in order.
core::Result<std::vector<std::string>> choiceContents(const core::Json& reply) {
    std::vector<std::string> contents;
    core::ObjectReader top(reply, "chatCompletion");
    top.readWith("choices", [&](const core::Json& choices) {
        return forEachElement(choices, [&](const core::Json& choice) -> core::Status {
            std::string content;
            core::ObjectReader c(choice, "choice");
            c.readWith("message", [&](const core::Json& message) {
                core::ObjectReader m(message, "message");
                m.read("content", content);
                return m.status();
            });
            if (auto st = c.status(); !st) return st;
            contents.push_back(std::move(content));
            return {};
        });
    });
    if (auto st = top.status(); !st) return core::fail(st.error());
    return contents;
}

}  // namespace

core::Result<std::string> chatCompletionText(const core::Json& reply) {
    auto contents = choiceContents(reply);
    if (!contents) return core::fail(contents.error());
    if (contents->empty()) return core::fail("no choices");
    return std::move(contents->front());
}

core::Result<std::string> OpenAICompatClient::Generate(const core::Context& ctx, std::string_view prompt) const {
    auto body = chatMessagesBody(prompt, f_.Model, f_.Temperature, f_.TopP);
    if (!body) return core::fail(body.error());
    if (auto st = checkRequestURL(f_.BaseURL); !st) return core::fail(st.error());

    core::HttpHeaders headers;
    core::setHeader(headers, "Content-Type", "application/json");
    if (f_.Azure) {
        if (f_.APIKey.empty()) return core::fail("azure/openai-compat requires api-key header");
        core::setHeader(headers, "api-key", f_.APIKey);
    } else if (!f_.APIKey.empty()) {
        core::setHeader(headers, "Authorization", "Bearer " + f_.APIKey);
    }
    for (const auto& [name, value] : f_.ExtraHdrs) core::setHeader(headers, name, value);

    auto reply = postJson(ctx, f_.HTTP.get(), f_.BaseURL, std::move(headers), std::move(*body), "openai-compat");
    if (!reply) return core::fail(reply.error());
    return chatCompletionText(*reply);
}

}  // namespace pemtic::providers
