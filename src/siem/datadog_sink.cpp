#include "siem/datadog_sink.hpp"

namespace pemtic::siem {

std::string datadogIntakeURL(const std::string& site) {
    return std::string("https://") + kDatadogIntakeHostPrefix + (site.empty() ? kDefaultDatadogSite : site) +
           kDatadogLogsPath;
}

DatadogSink::DatadogSink(std::string url, std::string apiKey, HttpClientPtr client, RetryConfig retry)
    : NetworkSink(std::move(client), retry), url_(std::move(url)), apiKey_(std::move(apiKey)) {}

std::unique_ptr<DatadogSink> newDatadogSink(std::string apiKey, const std::string& site, HttpClientPtr client,
                                            RetryConfig retry, const std::string& testOrigin) {
    std::string url = testOrigin.empty() ? datadogIntakeURL(site) : testOrigin + kDatadogLogsPath;
    return std::make_unique<DatadogSink>(std::move(url), std::move(apiKey), std::move(client), retry);
}

core::Status DatadogSink::Emit(const core::Context& ctx, const Event& event) {
    const Event* one[] = {&event};
    return EmitBatch(ctx, one);
}

core::Status DatadogSink::EmitBatch(const core::Context& ctx, EventBatch events) {
    if (events.empty()) return {};
    auto body = encodeEventArray(events);
    if (!body) return core::failWrapped("datadog marshal", body.error());
    HttpHeaders headers;
    core::setHeader(headers, "Content-Type", "application/json");
    core::setHeader(headers, "DD-API-KEY", apiKey_);
    return post(ctx, url_, headers, *body);
}

void DatadogSettings::declareOptions(core::FlagSet& flags) {
    flags.bind(APIKey, "datadog.api-key", "", "Datadog API key", core::FromEnv{"PEMTIC_DATADOG_API_KEY"});
    flags.bind(Site, "datadog.site", kDefaultDatadogSite,
               "Datadog site (datadoghq.com, datadoghq.eu, us3.datadoghq.com)");
}

core::Status DatadogSettings::validate() const {
    if (APIKey.empty()) return core::fail("datadog requires -datadog.api-key");
    return {};
}

SinkResult DatadogSettings::build(const SinkParts& parts) const {
    return newDatadogSink(APIKey, Site, parts.client, parts.retry);
}

}  // namespace pemtic::siem
