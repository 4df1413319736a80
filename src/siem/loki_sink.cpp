#include "siem/loki_sink.hpp"

#include <chrono>
#include <vector>

namespace pemtic::siem {

lokiSink::lokiSink(const std::string& baseURL, std::string username, std::string password, const std::string& labels,
                   HttpClientPtr client, retryConfig retry)
    : url_(trimTrailingSlashes(baseURL) + kLokiPushPath),
      username_(std::move(username)),
      password_(std::move(password)),
      labelsMap_(parseLabels(labels)),
      client_(std::move(client)),
      retry_(retry) {}

std::unique_ptr<lokiSink> newLokiSink(const std::string& baseURL, std::string username, std::string password,
                                      const std::string& labels, HttpClientPtr client, retryConfig retry) {
    return std::make_unique<lokiSink>(baseURL, std::move(username), std::move(password), labels, std::move(client),
                                      retry);
}

core::Status lokiSink::Emit(const core::Context& ctx, const Event& event) {
    const Event* one[] = {&event};
    return EmitBatch(ctx, one);
}

core::Status lokiSink::EmitBatch(const core::Context& ctx, EventBatch events) {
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

    HeaderMap headers;
    setHeader(headers, "Content-Type", "application/json");
    if (!username_.empty()) setHeader(headers, "Authorization", basicAuth(username_, password_));
    return doPost(ctx, *client_, url_, headers, *body, retry_);
}

core::Status lokiSink::Close() {
    client_->close();
    return {};
}

}  // namespace pemtic::siem
