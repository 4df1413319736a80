#pragma once
// Elasticsearch / OpenSearch: each event indexed as one document.

#include <string>

#include "siem/http_post.hpp"
#include "siem/sink.hpp"

namespace pemtic::siem {

inline constexpr const char* kDefaultElasticIndex = "ai-trelk-verifications";

class elasticSink final : public SIEMSink {
public:
    elasticSink(const std::string& baseURL, std::string index, std::string username, std::string password,
                std::string apiKey, HttpClientPtr client, retryConfig retry);

    core::Status Close() override;
    core::Status Emit(const core::Context& ctx, const Event& event) override;
    // One document request per event, stopping at the first failure.
    core::Status EmitBatch(const core::Context& ctx, EventBatch events) override;

    // An API key wins over user and password; neither gives no header.
    [[nodiscard]] HeaderMap authHeaders() const;
    [[nodiscard]] std::string documentURL() const { return baseURL_ + "/" + index_ + "/_doc"; }

private:
    std::string baseURL_;
    std::string index_;
    std::string username_;
    std::string password_;
    std::string apiKey_;
    HttpClientPtr client_;
    retryConfig retry_;
};

std::unique_ptr<elasticSink> newElasticSink(const std::string& baseURL, std::string index, std::string username,
                                            std::string password, std::string apiKey, HttpClientPtr client,
                                            retryConfig retry);

}  // namespace pemtic::siem
