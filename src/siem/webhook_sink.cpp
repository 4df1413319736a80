#include "siem/webhook_sink.hpp"

#include "siem/validate.hpp"

namespace pemtic::siem {

WebhookSink::WebhookSink(std::string url, const std::string& headers, HttpClientPtr client, RetryConfig retry)
    : NetworkSink(std::move(client), retry), url_(std::move(url)), headers_(parseHeaderString(headers)) {}

std::unique_ptr<WebhookSink> newWebhookSink(std::string url, const std::string& headers, HttpClientPtr client,
                                            RetryConfig retry) {
    return std::make_unique<WebhookSink>(std::move(url), headers, std::move(client), retry);
}

core::Status WebhookSink::Emit(const core::Context& ctx, const Event& event) {
    auto body = encodeEvent(event);
    if (!body) return core::failWrapped("webhook marshal", body.error());
    HttpHeaders headers;
    core::setHeader(headers, "Content-Type", "application/json");
    for (const auto& [name, value] : headers_) core::setHeader(headers, name, value);
    return post(ctx, url_, headers, *body);
}

void WebhookSettings::declareOptions(core::FlagSet& flags) {
    flags.bind(URL, "webhook.url", "", "Webhook URL for generic SIEM sink");
    flags.bind(Headers, "webhook.headers", "", "Comma-separated webhook headers (Key:Value,...)",
               core::FromEnv{"PEMTIC_WEBHOOK_HEADERS"});
}

core::Status WebhookSettings::validate() const {
    if (URL.empty()) return core::fail("webhook requires -webhook.url");
    return validateSinkURL(URL, "invalid webhook url");
}

SinkResult WebhookSettings::build(const SinkParts& parts) const {
    return newWebhookSink(URL, Headers, parts.client, parts.retry);
}

}  // namespace pemtic::siem
