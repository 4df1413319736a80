#include "siem/elastic_sink.hpp"

namespace pemtic::siem {

elasticSink::elasticSink(const std::string& baseURL, std::string index, std::string username, std::string password,
                         std::string apiKey, HttpClientPtr client, retryConfig retry)
    : baseURL_(trimTrailingSlashes(baseURL)),
      index_(index.empty() ? std::string(kDefaultElasticIndex) : std::move(index)),
      username_(std::move(username)),
      password_(std::move(password)),
      apiKey_(std::move(apiKey)),
      client_(std::move(client)),
      retry_(retry) {}

std::unique_ptr<elasticSink> newElasticSink(const std::string& baseURL, std::string index, std::string username,
                                            std::string password, std::string apiKey, HttpClientPtr client,
                                            retryConfig retry) {
    return std::make_unique<elasticSink>(baseURL, std::move(index), std::move(username), std::move(password),
                                         std::move(apiKey), std::move(client), retry);
}

HeaderMap elasticSink::authHeaders() const {
    HeaderMap headers;
    if (!apiKey_.empty())
        setHeader(headers, "Authorization", "ApiKey " + apiKey_);
    else if (!username_.empty())
        setHeader(headers, "Authorization", basicAuth(username_, password_));
    return headers;
}

core::Status elasticSink::Emit(const core::Context& ctx, const Event& event) {
    auto body = encodeEvent(event);
    if (!body) return core::failWrapped("elastic marshal", body.error());
    HeaderMap headers = authHeaders();
    setHeader(headers, "Content-Type", "application/json");
    return doPost(ctx, *client_, documentURL(), headers, *body, retry_);
}

core::Status elasticSink::EmitBatch(const core::Context& ctx, EventBatch events) {
    for (const Event* e : events)
        if (auto st = Emit(ctx, *e); !st) return st;
    return {};
}

core::Status elasticSink::Close() {
    client_->close();
    return {};
}

}  // namespace pemtic::siem
