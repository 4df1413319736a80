#include "providers/json_exchange.hpp"

#include <algorithm>
#include <string>

#include "core/url.hpp"
#include "providers/vendor_endpoints.hpp"

namespace pemtic::providers {
core::Result<std::string> finishBody(core::JsonWriter&& writer) {
    auto body = std::move(writer).finish();
    if (!body) return core::failWrapped("marshal request body", body.error());
    return body;
}

core::Result<std::string> chatMessagesBody(std::string_view prompt, std::string_view model, double temperature,
                                           double topP) {
    core::JsonWriter w;
    w.beginObject().member("max_tokens", kMaxOutputTokens).key("messages").beginArray();
    w.beginObject().member("role", "user").member("content", prompt).endObject();
    w.endArray().member("model", model).member("temperature", temperature).member("top_p", topP).endObject();
    return finishBody(std::move(w));
}

core::Status checkRequestURL(const std::string& url) {
    if (auto parsed = core::parseUrl(url); !parsed) return core::fail(parsed.error());
    return {};
}

core::Result<core::Json> postJson(const core::Context& ctx, const core::HttpClient* http, const std::string& url,
                                  core::HttpHeaders headers, std::string body, std::string_view label) {
    if (http == nullptr) return core::fail(std::string(label) + ": no http client");

    core::HttpRequest request;
    request.method = "POST";
    request.url = url;
    request.headers = std::move(headers);
    request.body = std::move(body);
    // A successful reply is read whole; of an error reply only the part the
    // message shows, so a huge error page cannot fill the memory.
    int status = 0;
    std::string received;
    request.onHead = [&](int s, const core::HttpHeaders&) { status = s; };
    request.onBody = [&](std::string_view chunk) {
        if (status < 300) {
            received.append(chunk);
            return true;
        }
        received.append(chunk.substr(0, kMaxErrorBodyBytes - received.size()));
        return received.size() < kMaxErrorBodyBytes;
    };
    auto response = http->send(ctx, request);
    if (!response) return core::fail(response.error());

    if (response->status >= 300) {
        if (received.size() > kMaxErrorBodyBytes) received.resize(kMaxErrorBodyBytes);
        return core::fail(std::string(label) + " http " + std::to_string(response->status) + ": " + received);
    }
    return core::parseJson(received);
}

core::Status forEachElement(const core::Json& array, const std::function<core::Status(const core::Json&)>& visit) {
    if (array.is_null()) return {};
    if (!array.is_array()) return std::unexpected(core::typeError(array, "", "array"));
    for (const core::Json& element : array)
        if (auto st = visit(element); !st) return st;
    return {};
}

}  // namespace pemtic::providers
