#include "siem/webhook_sink.hpp"

namespace pemtic::siem {

webhookSink::webhookSink(std::string url, const std::string& headers, HttpClientPtr client, retryConfig retry)
    : url_(std::move(url)), headers_(parseHeaderString(headers)), client_(std::move(client)), retry_(retry) {}

std::unique_ptr<webhookSink> newWebhookSink(std::string url, const std::string& headers, HttpClientPtr client,
                                            retryConfig retry) {
    return std::make_unique<webhookSink>(std::move(url), headers, std::move(client), retry);
}

core::Status webhookSink::Emit(const core::Context& ctx, const Event& event) {
    auto body = encodeEvent(event);
    if (!body) return core::failWrapped("webhook marshal", body.error());
    HeaderMap headers;
    setHeader(headers, "Content-Type", "application/json");
    for (const auto& [name, value] : headers_) setHeader(headers, name, value);
    return doPost(ctx, *client_, url_, headers, *body, retry_);
}

core::Status webhookSink::EmitBatch(const core::Context& ctx, EventBatch events) {
    for (const Event* e : events)
        if (auto st = Emit(ctx, *e); !st) return st;
    return {};
}

core::Status webhookSink::Close() {
    client_->close();
    return {};
}

}  // namespace pemtic::siem
