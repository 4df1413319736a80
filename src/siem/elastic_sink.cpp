#include "siem/elastic_sink.hpp"

#include "siem/event_names.hpp"
#include "siem/validate.hpp"

namespace pemtic::siem {

ElasticSink::ElasticSink(const std::string& baseURL, std::string index, std::string username, std::string password,
                         std::string apiKey, HttpClientPtr client, RetryConfig retry)
    : NetworkSink(std::move(client), retry),
      baseURL_(trimTrailingSlashes(baseURL)),
      index_(index.empty() ? std::string(kDefaultElasticIndex) : std::move(index)),
      username_(std::move(username)),
      password_(std::move(password)),
      apiKey_(std::move(apiKey)) {}

std::unique_ptr<ElasticSink> newElasticSink(const std::string& baseURL, std::string index, std::string username,
                                            std::string password, std::string apiKey, HttpClientPtr client,
                                            RetryConfig retry) {
    return std::make_unique<ElasticSink>(baseURL, std::move(index), std::move(username), std::move(password),
                                         std::move(apiKey), std::move(client), retry);
}

HttpHeaders ElasticSink::authHeaders() const {
    HttpHeaders headers;
    if (!apiKey_.empty())
        core::setHeader(headers, "Authorization", "ApiKey " + apiKey_);
    else if (!username_.empty())
        core::setHeader(headers, "Authorization", basicAuth(username_, password_));
    return headers;
}

core::Status ElasticSink::Emit(const core::Context& ctx, const Event& event) {
    auto body = encodeEvent(event);
    if (!body) return core::failWrapped("elastic marshal", body.error());
    HttpHeaders headers = authHeaders();
    core::setHeader(headers, "Content-Type", "application/json");
    return post(ctx, documentURL(), headers, *body);
}

void ElasticSettings::declareOptions(core::FlagSet& flags) {
    flags.bind(URL, "elastic.url", "", "Elasticsearch/OpenSearch base URL (e.g., https://es.example.com:9200)");
    flags.bind(Index, "elastic.index", kDefaultElasticIndex, "Elasticsearch index name");
    flags.bind(Username, "elastic.username", "", "Elasticsearch basic auth username");
    flags.bind(Password, "elastic.password", "", "Elasticsearch basic auth password",
               core::FromEnv{"PEMTIC_ELASTIC_PASSWORD"});
    flags.bind(APIKey, "elastic.api-key", "", "Elasticsearch API key (alternative to basic auth)",
               core::FromEnv{"PEMTIC_ELASTIC_API_KEY"});
}

core::Status ElasticSettings::validate() const {
    if (URL.empty()) return core::fail("elastic requires -elastic.url");
    return validateSinkURL(URL, "invalid elastic url");
}

SinkResult ElasticSettings::build(const SinkParts& parts) const {
    return newElasticSink(URL, Index, Username, Password, APIKey, parts.client, parts.retry);
}

}  // namespace pemtic::siem
