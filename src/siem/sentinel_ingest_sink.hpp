#pragma once
// Microsoft Sentinel through the Azure Monitor Logs Ingestion API: events
// posted as one JSON array to a data collection rule's stream, each with a
// TimeGenerated member, authorised with a bearer token from the Microsoft
// identity platform (OAuth 2.0 client credentials).

#include <string>

#include "siem/client_credentials_token.hpp"
#include "siem/network_sink.hpp"
#include "siem/sink_kind.hpp"

namespace pemtic::siem {

inline constexpr const char* kDefaultEntraAuthority = "https://login.microsoftonline.com";
inline constexpr const char* kMonitorScope = "https://monitor.azure.com//.default";
inline constexpr const char* kIngestionApiVersion = "2023-01-01";

// {endpoint}/dataCollectionRules/{dcr}/streams/{stream}?api-version=2023-01-01
std::string ingestionURL(const std::string& endpoint, const std::string& dcr, const std::string& stream);
// {authority}/{tenant}/oauth2/v2.0/token
std::string entraTokenURL(const std::string& authority, const std::string& tenant);

// The events as one JSON array, each object ending in "TimeGenerated": its
// own event time in RFC 3339 UTC (the time it was built, now for an event
// without one).
core::Result<std::string> ingestionBody(EventBatch events);

class SentinelIngestSink final : public NetworkSink {
public:
    SentinelIngestSink(std::string url, ClientCredentialsToken token, HttpClientPtr client, RetryConfig retry)
        : NetworkSink(std::move(client), retry), url_(std::move(url)), token_(std::move(token)) {}

    core::Status Emit(const core::Context& ctx, const Event& event) override;
    // A refused token (401) is replaced once per call.
    core::Status EmitBatch(const core::Context& ctx, EventBatch events) override;

private:
    std::string url_;
    ClientCredentialsToken token_;
};

// The -siem sentinel-ingest settings (-sentinel.endpoint, -sentinel.dcr, ...).
struct SentinelIngestSettings {
    static constexpr std::string_view kMode = "sentinel-ingest";
    static constexpr bool kNetwork = true;
    std::string Endpoint;
    std::string DCR;
    std::string Stream;
    std::string Tenant;
    std::string ClientID;
    std::string ClientSecret;
    std::string Authority;

    void declareOptions(core::FlagSet& flags);
    [[nodiscard]] core::Status validate() const;
    [[nodiscard]] SinkResult build(const SinkParts& parts) const;
};

}  // namespace pemtic::siem
