#pragma once
// Any HTTP endpoint: each event posted as plain JSON with the user's headers.

#include <string>

#include "siem/header_list.hpp"
#include "siem/http_post.hpp"
#include "siem/sink.hpp"

namespace pemtic::siem {

class webhookSink final : public SIEMSink {
public:
    webhookSink(std::string url, const std::string& headers, HttpClientPtr client, retryConfig retry);

    core::Status Close() override;
    core::Status Emit(const core::Context& ctx, const Event& event) override;
    // One request per event, stopping at the first failure.
    core::Status EmitBatch(const core::Context& ctx, EventBatch events) override;

private:
    std::string url_;
    HeaderMap headers_;
    HttpClientPtr client_;
    retryConfig retry_;
};

std::unique_ptr<webhookSink> newWebhookSink(std::string url, const std::string& headers, HttpClientPtr client,
                                            retryConfig retry);

}  // namespace pemtic::siem
