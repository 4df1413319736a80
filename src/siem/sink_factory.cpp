#include "siem/sink_factory.hpp"

#include "core/log.hpp"
#include "core/text.hpp"
#include "siem/datadog_sink.hpp"
#include "siem/elastic_sink.hpp"
#include "siem/http_post.hpp"
#include "siem/local_sinks.hpp"
#include "siem/loki_sink.hpp"
#include "siem/sentinel_sink.hpp"
#include "siem/splunk_hec_sink.hpp"
#include "siem/validate.hpp"
#include "siem/webhook_sink.hpp"

namespace pemtic::siem {

namespace {

inline constexpr std::int64_t kDefaultMaxRetries = 5;

core::Result<std::unique_ptr<SIEMSink>> buildNetworkSink(const SIEMConfig& cfg, const std::string& mode,
                                                         HttpClientPtr client, const retryConfig& retry) {
    if (mode == "splunk")
        return newSplunkHECSink(cfg.SplunkURL, cfg.SplunkToken, cfg.SplunkIndex, cfg.SplunkSource, cfg.SplunkSourcetype,
                                std::move(client), retry);
    if (mode == "sentinel") {
        auto sink = newSentinelSink(cfg.SentinelWorkspace, cfg.SentinelKey, cfg.SentinelLogType, cfg.SentinelTimeField,
                                    std::move(client), retry);
        if (!sink) return core::fail(sink.error());
        return std::move(*sink);
    }
    if (mode == "datadog") return newDatadogSink(cfg.DatadogAPIKey, cfg.DatadogSite, std::move(client), retry);
    if (mode == "elastic")
        return newElasticSink(cfg.ElasticURL, cfg.ElasticIndex, cfg.ElasticUsername, cfg.ElasticPassword,
                              cfg.ElasticAPIKey, std::move(client), retry);
    if (mode == "loki")
        return newLokiSink(cfg.LokiURL, cfg.LokiUsername, cfg.LokiPassword, cfg.LokiLabels, std::move(client), retry);
    if (mode == "webhook") return newWebhookSink(cfg.WebhookURL, cfg.WebhookHeaders, std::move(client), retry);
    return core::fail("unknown siem mode " + core::quote(mode));
}

}  // namespace

core::Result<std::unique_ptr<SIEMSink>> NewSIEMSink(const SIEMConfig& cfg, std::ostream& out) {
    if (auto valid = validateSIEMConfig(cfg); !valid) return core::fail(valid.error());
    const std::string mode = core::toLower(cfg.Mode);
    if (mode.empty() || mode == "none") return std::make_unique<noopSink>();
    if (mode == "stdout") return std::make_unique<stdoutSink>(out);

    const auto timeout = cfg.Timeout > std::chrono::nanoseconds::zero() ? cfg.Timeout : kDefaultSinkTimeout;
    auto client = newHTTPClient(cfg.TLSCAFile, cfg.TLSCertFile, cfg.TLSKeyFile, cfg.TLSInsecure, timeout);
    if (!client) return core::fail(client.error());

    retryConfig retry;
    // Zero cannot switch retries off: it means "the default".
    retry.MaxRetries = cfg.MaxRetries > 0 ? cfg.MaxRetries : kDefaultMaxRetries;
    retry.BaseBackoff = cfg.BaseBackoff != std::chrono::nanoseconds::zero() ? cfg.BaseBackoff : kDefaultBaseBackoff;
    retry.MaxBackoff = cfg.MaxBackoff != std::chrono::nanoseconds::zero() ? cfg.MaxBackoff : kDefaultMaxBackoff;
    retry.JitterFraction = kDefaultJitterFraction;

    auto sink = buildNetworkSink(cfg, mode, std::move(*client), retry);
    if (!sink) return sink;
    core::log::info("siem sink initialized", {{"mode", cfg.Mode}});
    return sink;
}

}  // namespace pemtic::siem
