#include "siem/datadog_sink.hpp"

namespace pemtic::siem {

std::string datadogIntakeURL(const std::string& site) {
    return std::string("https://") + kDatadogIntakeHostPrefix + (site.empty() ? kDefaultDatadogSite : site) +
           kDatadogLogsPath;
}

datadogSink::datadogSink(std::string url, std::string apiKey, HttpClientPtr client, retryConfig retry)
    : url_(std::move(url)), apiKey_(std::move(apiKey)), client_(std::move(client)), retry_(retry) {}

std::unique_ptr<datadogSink> newDatadogSink(std::string apiKey, const std::string& site, HttpClientPtr client,
                                            retryConfig retry, const std::string& testOrigin) {
    std::string url = testOrigin.empty() ? datadogIntakeURL(site) : testOrigin + kDatadogLogsPath;
    return std::make_unique<datadogSink>(std::move(url), std::move(apiKey), std::move(client), retry);
}

core::Status datadogSink::Emit(const core::Context& ctx, const Event& event) {
    const Event* one[] = {&event};
    return EmitBatch(ctx, one);
}

core::Status datadogSink::EmitBatch(const core::Context& ctx, EventBatch events) {
    if (events.empty()) return {};
    auto body = encodeEventArray(events);
    if (!body) return core::failWrapped("datadog marshal", body.error());
    HeaderMap headers;
    setHeader(headers, "Content-Type", "application/json");
    setHeader(headers, "DD-API-KEY", apiKey_);
    return doPost(ctx, *client_, url_, headers, *body, retry_);
}

core::Status datadogSink::Close() {
    client_->close();
    return {};
}

}  // namespace pemtic::siem
