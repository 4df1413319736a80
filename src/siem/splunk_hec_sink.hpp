#pragma once
// Splunk HTTP Event Collector: each event inside the collector's envelope,
// authenticated with the HEC token.

#include <string>

#include "siem/http_post.hpp"
#include "siem/sink.hpp"

namespace pemtic::siem {

class splunkHECSink final : public SIEMSink {
public:
    splunkHECSink(const std::string& baseURL, std::string token, std::string index, std::string source,
                  std::string sourcetype, HttpClientPtr client, retryConfig retry);

    core::Status Close() override;
    core::Status Emit(const core::Context& ctx, const Event& event) override;
    // HEC takes several envelopes back to back in one body.
    core::Status EmitBatch(const core::Context& ctx, EventBatch events) override;

    // The envelope of one event, stamped with the current time.
    [[nodiscard]] core::Result<std::string> wrapEvent(const Event& event) const;
    [[nodiscard]] const std::string& url() const { return url_; }

private:
    core::Status post(const core::Context& ctx, const std::string& body) const;

    std::string url_;
    std::string token_;
    std::string index_;
    std::string source_;
    std::string sourcetype_;
    std::string host_;
    HttpClientPtr client_;
    retryConfig retry_;
};

std::unique_ptr<splunkHECSink> newSplunkHECSink(const std::string& baseURL, std::string token, std::string index,
                                                std::string source, std::string sourcetype, HttpClientPtr client,
                                                retryConfig retry);

}  // namespace pemtic::siem
