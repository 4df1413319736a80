#pragma once
// Any HTTP endpoint: each event posted as plain JSON with the user's headers.

#include <string>

#include "siem/network_sink.hpp"
#include "siem/sink_kind.hpp"

namespace pemtic::siem {

// One request per event (EmitBatch stops at the first failure).
class WebhookSink final : public NetworkSink {
public:
    WebhookSink(std::string url, const std::string& headers, HttpClientPtr client, RetryConfig retry);

    core::Status Emit(const core::Context& ctx, const Event& event) override;

private:
    std::string url_;
    HttpHeaders headers_;
};

std::unique_ptr<WebhookSink> newWebhookSink(std::string url, const std::string& headers, HttpClientPtr client,
                                            RetryConfig retry);

// The -webhook.* options.
struct WebhookSettings {
    static constexpr std::string_view kMode = "webhook";
    static constexpr bool kNetwork = true;
    std::string URL;
    std::string Headers;

    void declareOptions(core::FlagSet& flags);
    [[nodiscard]] core::Status validate() const;
    [[nodiscard]] SinkResult build(const SinkParts& parts) const;
};

}  // namespace pemtic::siem
