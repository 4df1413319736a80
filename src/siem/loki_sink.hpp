#pragma once
// Grafana Loki: events pushed as the log lines of one labelled stream.

#include <string>

#include "siem/header_list.hpp"
#include "siem/http_post.hpp"
#include "siem/sink.hpp"

namespace pemtic::siem {

inline constexpr const char* kLokiPushPath = "/loki/api/v1/push";

class lokiSink final : public SIEMSink {
public:
    lokiSink(const std::string& baseURL, std::string username, std::string password, const std::string& labels,
             HttpClientPtr client, retryConfig retry);

    core::Status Close() override;
    core::Status Emit(const core::Context& ctx, const Event& event) override;
    core::Status EmitBatch(const core::Context& ctx, EventBatch events) override;

    [[nodiscard]] const std::string& url() const { return url_; }
    [[nodiscard]] const LabelMap& labels() const { return labelsMap_; }

private:
    std::string url_;
    std::string username_;
    std::string password_;
    LabelMap labelsMap_;
    HttpClientPtr client_;
    retryConfig retry_;
};

std::unique_ptr<lokiSink> newLokiSink(const std::string& baseURL, std::string username, std::string password,
                                      const std::string& labels, HttpClientPtr client, retryConfig retry);

}  // namespace pemtic::siem
