#include "providers/gemini_client.hpp"

#include <vector>

#include "core/url.hpp"
#include "providers/json_exchange.hpp"

namespace pemtic::providers {
namespace {

core::Result<std::string> generateContentBody(std::string_view prompt, double temperature, double topP) {
    core::JsonWriter w;
    w.beginObject().key("contents").beginArray();
    w.beginObject().key("parts").beginArray().beginObject().member("text", prompt).endObject().endArray().endObject();
    w.endArray();
    w.key("generationConfig")
        .beginObject()
        .member("maxOutputTokens", kMaxOutputTokens)
        .member("temperature", temperature)
        .member("topP", topP)
        .endObject();
    w.endObject();
    return finishBody(std::move(w));
}

// The "text" of every part of each candidate, candidates in order.
core::Result<std::vector<std::vector<std::string>>> candidateParts(const core::Json& reply) {
    std::vector<std::vector<std::string>> candidates;
    core::ObjectReader top(reply, "generateContentResponse");
    top.readWith("candidates", [&](const core::Json& list) {
        return forEachElement(list, [&](const core::Json& candidate) -> core::Status {
            std::vector<std::string> texts;
            core::ObjectReader c(candidate, "candidate");
            c.readWith("content", [&](const core::Json& content) {
                core::ObjectReader ct(content, "content");
                ct.readWith("parts", [&](const core::Json& parts) {
                    return forEachElement(parts, [&](const core::Json& part) -> core::Status {
                        std::string text;
                        core::ObjectReader p(part, "part");
                        p.read("text", text);
                        if (auto st = p.status(); !st) return st;
                        texts.push_back(std::move(text));
                        return {};
                    });
                });
                return ct.status();
            });
            if (auto st = c.status(); !st) return st;
            candidates.push_back(std::move(texts));
            return {};
        });
    });
    if (auto st = top.status(); !st) return core::fail(st.error());
    return candidates;
}

}  // namespace

core::Result<std::string> generateContentText(const core::Json& reply) {
    auto candidates = candidateParts(reply);
    if (!candidates) return core::fail(candidates.error());
    if (candidates->empty() || candidates->front().empty()) return core::fail("no candidates");
    return std::move(candidates->front().front());
}

core::Result<std::string> GeminiClient::Generate(const core::Context& ctx, std::string_view prompt) const {
    if (f_.APIKey.empty()) return core::fail("GEMINI_API_KEY is required");
    const std::string url = apiBase_ + "/v1beta/models/" + core::escapePathSegment(f_.Model) + ":generateContent";
    if (auto st = checkRequestURL(url); !st) return core::fail(st.error());
    auto body = generateContentBody(prompt, f_.Temperature, f_.TopP);
    if (!body) return core::fail(body.error());

    core::HttpHeaders headers;
    core::setHeader(headers, "content-type", "application/json");
    core::setHeader(headers, "x-goog-api-key", f_.APIKey);

    auto reply = postJson(ctx, f_.HTTP.get(), url, std::move(headers), std::move(*body), "gemini");
    if (!reply) return core::fail(reply.error());
    return generateContentText(*reply);
}

}  // namespace pemtic::providers
