#pragma once
// Azure Sentinel through the Log Analytics HTTP Data Collector API: events
// posted as one JSON array, every attempt signed anew with the workspace's
// shared key (HMAC-SHA256 over the request's canonical string).

#include <chrono>
#include <string>

#include "siem/network_sink.hpp"
#include "siem/sink_kind.hpp"

namespace pemtic::siem {

// The Data Collector API's domain; the workspace ID is the first label of the host.
inline constexpr const char* kSentinelCollectorDomain = "ods.opinsights.azure.com";
inline constexpr const char* kSentinelResource = "/api/logs";
inline constexpr const char* kSentinelQuery = "api-version=2016-04-01";

// https://<workspace>.ods.opinsights.azure.com/api/logs?api-version=2016-04-01
std::string sentinelURL(const std::string& workspaceID);

// RFC 1123 with the zone written "GMT": "Mon, 02 Jan 2006 15:04:05 GMT".
std::string httpDate(std::chrono::system_clock::time_point t);

class SentinelSink final : public NetworkSink {
public:
    SentinelSink(std::string workspaceID, std::string decodedKey, std::string logType, std::string timeField,
                 HttpClientPtr client, RetryConfig retry, std::string url);

    core::Status Emit(const core::Context& ctx, const Event& event) override;
    core::Status EmitBatch(const core::Context& ctx, EventBatch events) override;

    // Base64 HMAC-SHA256 under the decoded key of
    // "POST\n<bodyLength>\napplication/json\nx-ms-date:<date>\n/api/logs".
    [[nodiscard]] std::string signature(std::size_t bodyLength, const std::string& date) const;
    [[nodiscard]] const std::string& url() const { return url_; }

private:
    std::string workspaceID_;
    std::string decodedKey_;
    std::string logType_;
    std::string timeField_;
    std::string url_;
};

// Fails with "invalid sentinel key (base64): ..." when the key does not
// decode. testOrigin (scheme, host and port only) replaces the collector's
// origin so tests can reach a local server; the tool leaves it empty.
core::Result<std::unique_ptr<SentinelSink>> newSentinelSink(std::string workspaceID, const std::string& sharedKey,
                                                            std::string logType, std::string timeField,
                                                            HttpClientPtr client, RetryConfig retry,
                                                            const std::string& testOrigin = {});

// The -sentinel.* options.
struct SentinelSettings {
    static constexpr std::string_view kMode = "sentinel";
    static constexpr bool kNetwork = true;
    std::string Workspace;
    std::string Key;
    std::string LogType;
    std::string TimeField;

    void declareOptions(core::FlagSet& flags);
    [[nodiscard]] core::Status validate() const;
    [[nodiscard]] SinkResult build(const SinkParts& parts) const;
};

}  // namespace pemtic::siem
