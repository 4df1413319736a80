#include "siem/loki_sink.hpp"

#include <chrono>
#include <vector>

#include "siem/event_names.hpp"
#include "siem/validate.hpp"

namespace pemtic::siem {

LokiSink::LokiSink(const std::string& baseURL, std::string username, std::string password, const std::string& labels,
                   HttpClientPtr client, RetryConfig retry)
    : NetworkSink(std::move(client), retry),
      url_(trimTrailingSlashes(baseURL) + kLokiPushPath),
      username_(std::move(username)),
      password_(std::move(password)),
      labelsMap_(parseLabels(labels)) {}

std::unique_ptr<LokiSink> newLokiSink(const std::string& baseURL, std::string username, std::string password,
                                      const std::string& labels, HttpClientPtr client, RetryConfig retry) {
    return std::make_unique<LokiSink>(baseURL, std::move(username), std::move(password), labels, std::move(client),
                                      retry);
}

core::Status LokiSink::Emit(const core::Context& ctx, const Event& event) {
    const Event* one[] = {&event};
    return EmitBatch(ctx, one);
}

core::Status LokiSink::EmitBatch(const core::Context& ctx, EventBatch events) {
    if (events.empty()) return {};
    // One timestamp for the whole push, so its entries keep the events' order.
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const std::string timestamp = std::to_string(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count());

    std::vector<std::string> lines;
    lines.reserve(events.size());
    for (const Event* e : events) {
        auto line = encodeEvent(*e);
        if (!line) return core::failWrapped("loki marshal", line.error());
        lines.push_back(std::move(*line));
    }

    core::JsonWriter w;
    w.beginObject().key("streams").beginArray().beginObject();
    w.key("stream").map(labelsMap_);
    w.key("values").beginArray();
    for (const auto& line : lines) w.beginArray().value(timestamp).value(line).endArray();
    w.endArray().endObject().endArray().endObject();
    auto body = std::move(w).finish();
    if (!body) return core::failWrapped("loki payload marshal", body.error());

    HttpHeaders headers;
    core::setHeader(headers, "Content-Type", "application/json");
    if (!username_.empty()) core::setHeader(headers, "Authorization", basicAuth(username_, password_));
    return post(ctx, url_, headers, *body);
}

void LokiSettings::declareOptions(core::FlagSet& flags) {
    flags.bind(URL, "loki.url", "", "Grafana Loki push URL (e.g., http://loki.example.com:3100/loki/api/v1/push)");
    flags.bind(Username, "loki.username", "", "Grafana Loki/Cloud basic auth username");
    flags.bind(Password, "loki.password", "", "Grafana Loki/Cloud basic auth password or token",
               core::FromEnv{"PEMTIC_LOKI_PASSWORD"});
    flags.bind(Labels, "loki.labels", kDefaultLokiLabels, "Comma-separated Loki stream labels (key=value,...)");
}

core::Status LokiSettings::validate() const {
    if (URL.empty()) return core::fail("loki requires -loki.url");
    return validateSinkURL(URL, "invalid loki url");
}

SinkResult LokiSettings::build(const SinkParts& parts) const {
    return newLokiSink(URL, Username, Password, Labels, parts.client, parts.retry);
}

}  // namespace pemtic::siem
