#include "siem/splunk_hec_sink.hpp"

#include <chrono>

namespace pemtic::siem {

splunkHECSink::splunkHECSink(const std::string& baseURL, std::string token, std::string index, std::string source,
                             std::string sourcetype, HttpClientPtr client, retryConfig retry)
    : url_(trimTrailingSlashes(baseURL) + "/services/collector"),
      token_(std::move(token)),
      index_(std::move(index)),
      source_(std::move(source)),
      sourcetype_(std::move(sourcetype)),
      host_(hostName()),
      client_(std::move(client)),
      retry_(retry) {}

std::unique_ptr<splunkHECSink> newSplunkHECSink(const std::string& baseURL, std::string token, std::string index,
                                                std::string source, std::string sourcetype, HttpClientPtr client,
                                                retryConfig retry) {
    return std::make_unique<splunkHECSink>(baseURL, std::move(token), std::move(index), std::move(source),
                                           std::move(sourcetype), std::move(client), retry);
}

core::Result<std::string> splunkHECSink::wrapEvent(const Event& event) const {
    const auto now = std::chrono::system_clock::now();
    const std::int64_t seconds = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
    core::JsonWriter w;
    w.beginObject().key("event");
    event.writeJson(w);
    w.member("host", host_)
        .member("index", index_)
        .member("source", source_)
        .member("sourcetype", sourcetype_)
        .member("time", seconds)
        .endObject();
    return std::move(w).finish();
}

core::Status splunkHECSink::post(const core::Context& ctx, const std::string& body) const {
    HeaderMap headers;
    setHeader(headers, "Content-Type", "application/json");
    setHeader(headers, "Authorization", "Splunk " + token_);
    return doPost(ctx, *client_, url_, headers, body, retry_);
}

core::Status splunkHECSink::Emit(const core::Context& ctx, const Event& event) {
    auto body = wrapEvent(event);
    if (!body) return core::failWrapped("splunk wrap", body.error());
    return post(ctx, *body);
}

core::Status splunkHECSink::EmitBatch(const core::Context& ctx, EventBatch events) {
    std::string body;
    for (const Event* e : events) {
        auto envelope = wrapEvent(*e);
        if (!envelope) return core::failWrapped("splunk wrap", envelope.error());
        body += *envelope;
    }
    if (body.empty()) return {};
    return post(ctx, body);
}

core::Status splunkHECSink::Close() {
    client_->close();
    return {};
}

}  // namespace pemtic::siem
