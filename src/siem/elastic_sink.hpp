#pragma once
// Elasticsearch / OpenSearch: each event indexed as one document.

#include <string>

#include "siem/network_sink.hpp"
#include "siem/sink_kind.hpp"

namespace pemtic::siem {

// One document request per event (EmitBatch stops at the first failure).
class ElasticSink final : public NetworkSink {
public:
    ElasticSink(const std::string& baseURL, std::string index, std::string username, std::string password,
                std::string apiKey, HttpClientPtr client, RetryConfig retry);

    core::Status Emit(const core::Context& ctx, const Event& event) override;

    // An API key wins over user and password; neither gives no header.
    [[nodiscard]] HttpHeaders authHeaders() const;
    [[nodiscard]] std::string documentURL() const { return baseURL_ + "/" + index_ + "/_doc"; }

private:
    std::string baseURL_;
    std::string index_;
    std::string username_;
    std::string password_;
    std::string apiKey_;
};

std::unique_ptr<ElasticSink> newElasticSink(const std::string& baseURL, std::string index, std::string username,
                                            std::string password, std::string apiKey, HttpClientPtr client,
                                            RetryConfig retry);

// The -elastic.* options.
struct ElasticSettings {
    static constexpr std::string_view kMode = "elastic";
    static constexpr bool kNetwork = true;
    std::string URL;
    std::string Index;
    std::string Username;
    std::string Password;
    std::string APIKey;

    void declareOptions(core::FlagSet& flags);
    [[nodiscard]] core::Status validate() const;
    [[nodiscard]] SinkResult build(const SinkParts& parts) const;
};

}  // namespace pemtic::siem
