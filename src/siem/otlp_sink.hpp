#pragma once
// OpenTelemetry: events as OTLP/HTTP log records in the JSON encoding, so any
// backend an OpenTelemetry collector exports to can receive them. One log
// record per event, its body the event's JSON, the fields people filter on as
// attributes, severity INFO for an authentic verdict and WARN for a failed one.

#include <chrono>
#include <string>
#include <vector>

#include "siem/event_fields.hpp"
#include "siem/network_sink.hpp"
#include "siem/sink_kind.hpp"

namespace pemtic::siem {

inline constexpr const char* kDefaultOtlpURL = "http://127.0.0.1:4318/v1/logs";

// The ExportLogsServiceRequest of the events' fields, observed at the given time.
core::Result<std::string> otlpLogsRequest(const std::vector<EventFields>& events,
                                          std::chrono::system_clock::time_point observed);

// The OTLP/HTTP statuses worth another attempt: 429, 502, 503 and 504.
bool isOtlpRetriedStatus(int status);

class OtlpSink final : public NetworkSink {
public:
    OtlpSink(std::string url, const std::string& headers, HttpClientPtr client, RetryConfig retry);

    core::Status Emit(const core::Context& ctx, const Event& event) override;
    // All events in one request, as log records of one resource.
    core::Status EmitBatch(const core::Context& ctx, EventBatch events) override;

private:
    std::string url_;
    HttpHeaders headers_;
};

// The -otlp.* options.
struct OtlpSettings {
    static constexpr std::string_view kMode = "otlp";
    static constexpr bool kNetwork = true;
    std::string URL;
    std::string Headers;

    void declareOptions(core::FlagSet& flags);
    [[nodiscard]] core::Status validate() const;
    [[nodiscard]] SinkResult build(const SinkParts& parts) const;
};

}  // namespace pemtic::siem
