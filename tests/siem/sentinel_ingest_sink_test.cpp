// The Logs Ingestion sink against a local identity service and ingestion
// endpoint on one server: the token request, the ingestion request, token
// reuse, and a 401 that fetches exactly one new token.

#include "siem/sentinel_ingest_sink.hpp"

#include <gtest/gtest.h>

#include "siem/sink_factory.hpp"
#include "siem_test_util.hpp"

using namespace pemtic;
using namespace pemtic::siem;
using nlohmann::json;
using testutil::LogCapture;
using testutil::messageOf;
using testutil::VerdictEvent;

namespace {

constexpr const char* kSecret = "Cl!ent S3cret&=+/";
constexpr const char* kDCR = "dcr-00112233445566778899aabbccddeeff";
constexpr const char* kStream = "Custom-PemticEvents_CL";
constexpr const char* kTenant = "72f988bf-86f1-41af-91ab-2d7cd011db47";

// Token endpoint and ingestion endpoint on one local server. Tokens are
// numbered; ingestion answers with the scripted statuses, and 401 to any
// token listed as revoked.
class AzureMonitor {
public:
    explicit AzureMonitor(std::vector<int> ingestStatuses = {204}, int tokenStatus = 200, int expiresIn = 3599)
        : ingest_(std::move(ingestStatuses)) {
        server_.on("POST", std::string("/") + kTenant + "/oauth2/v2.0/token",
                   [this, tokenStatus, expiresIn](const httplib::Request&, httplib::Response& res) {
                       std::lock_guard lock(mu_);
                       res.status = tokenStatus;
                       if (tokenStatus != 200) {
                           res.set_content(
                               R"({"error":"invalid_client","error_description":"AADSTS7000215: bad secret"})",
                               "application/json");
                           return;
                       }
                       ++tokens_;
                       res.set_content(json{{"token_type", "Bearer"},
                                            {"expires_in", expiresIn},
                                            {"access_token", "tok-" + std::to_string(tokens_)}}
                                           .dump(),
                                       "application/json");
                   });
        server_.on("POST", "/dataCollectionRules/.*", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(mu_);
            if (revoked_.contains(req.get_header_value("Authorization"))) {
                res.status = 401;
                return;
            }
            res.status = ingest_.next();
        });
        EXPECT_TRUE(server_.start());
    }
    void revoke(const std::string& token) {
        std::lock_guard lock(mu_);
        revoked_.insert("Bearer " + token);
    }
    [[nodiscard]] std::string base() const { return "http://127.0.0.1:" + std::to_string(server_.port()); }
    [[nodiscard]] std::vector<testsupport::RecordedRequest> tokenRequests() const { return only("/oauth2/"); }
    [[nodiscard]] std::vector<testsupport::RecordedRequest> ingestRequests() const {
        return only("/dataCollectionRules/");
    }

private:
    [[nodiscard]] std::vector<testsupport::RecordedRequest> only(const std::string& part) const {
        std::vector<testsupport::RecordedRequest> out;
        for (auto& r : server_.requests())
            if (r.path.find(part) != std::string::npos) out.push_back(r);
        return out;
    }

    testsupport::LocalServer server_;
    std::mutex mu_;
    testutil::StatusScript ingest_;
    int tokens_ = 0;
    std::set<std::string> revoked_;
};

SIEMConfig ingestConfig(const AzureMonitor& azure) {
    SIEMConfig cfg;
    cfg.Mode = "sentinel-ingest";
    cfg.MaxRetries = 2;
    cfg.BackoffMs = 1;
    cfg.BackoffMaxMs = 5;
    auto& s = cfg.sink<SentinelIngestSettings>();
    s.Endpoint = azure.base() + "/";
    s.DCR = kDCR;
    s.Stream = kStream;
    s.Tenant = kTenant;
    s.ClientID = "app-id-1";
    s.ClientSecret = kSecret;
    s.Authority = azure.base();
    return cfg;
}

std::unique_ptr<SIEMSink> build(const SIEMConfig& cfg) {
    auto sink = NewSIEMSink(cfg);
    EXPECT_TRUE(sink.has_value()) << sink.error().message();
    return sink ? std::move(*sink) : nullptr;
}

}  // namespace

TEST(SentinelIngestSink, TokenRequestThenIngestion) {
    LogCapture log;
    AzureMonitor azure;
    auto sink = build(ingestConfig(azure));
    const VerdictEvent a(true, 97.5, "2026-12-14T08:30:00Z");
    const VerdictEvent b(false, 12, "2026-12-14T08:31:05Z");
    const Event* two[] = {&a, &b};
    ASSERT_TRUE(sink->EmitBatch(core::Context::background(), two).has_value());

    const auto tokens = azure.tokenRequests();
    ASSERT_EQ(tokens.size(), 1u);
    const auto& t = tokens.front();
    EXPECT_EQ(t.header("Content-Type"), "application/x-www-form-urlencoded");
    httplib::Params form;
    httplib::detail::parse_query_text(t.body, form);
    EXPECT_EQ(form.size(), 4u) << t.body;
    EXPECT_EQ(form.find("grant_type")->second, "client_credentials");
    EXPECT_EQ(form.find("client_id")->second, "app-id-1");
    EXPECT_EQ(form.find("client_secret")->second, kSecret);
    EXPECT_EQ(form.find("scope")->second, "https://monitor.azure.com//.default");

    const auto ingest = azure.ingestRequests();
    ASSERT_EQ(ingest.size(), 1u);
    const auto& r = ingest.front();
    EXPECT_EQ(r.target,
              std::string("/dataCollectionRules/") + kDCR + "/streams/" + kStream + "?api-version=2023-01-01");
    EXPECT_EQ(r.header("Authorization"), "Bearer tok-1");
    EXPECT_EQ(r.header("Content-Type"), "application/json");
    // The events as they are, each ending in its own time as TimeGenerated.
    std::string want = a.json();
    want.insert(want.size() - 1, R"(,"TimeGenerated":"2026-12-14T08:30:00Z")");
    std::string second = b.json();
    second.insert(second.size() - 1, R"(,"TimeGenerated":"2026-12-14T08:31:05Z")");
    EXPECT_EQ(r.body, "[" + want + "," + second + "]");
    EXPECT_EQ(json::parse(r.body).size(), 2u);

    EXPECT_EQ(log.text().find("S3cret"), std::string::npos) << log.text();
}

TEST(SentinelIngestSink, TokenIsReusedUntilShortlyBeforeItExpires) {
    AzureMonitor azure;
    auto sink = build(ingestConfig(azure));
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(sink->Emit(core::Context::background(), VerdictEvent(true, 90)).has_value());
    EXPECT_EQ(azure.tokenRequests().size(), 1u);
    for (const auto& r : azure.ingestRequests()) EXPECT_EQ(r.header("Authorization"), "Bearer tok-1");

    // A token living one second is renewed half-way: each use below comes after that.
    AzureMonitor shortLived({204}, 200, 1);
    auto renewing = build(ingestConfig(shortLived));
    ASSERT_TRUE(renewing->Emit(core::Context::background(), VerdictEvent(true, 90)).has_value());
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    ASSERT_TRUE(renewing->Emit(core::Context::background(), VerdictEvent(true, 90)).has_value());
    EXPECT_EQ(shortLived.tokenRequests().size(), 2u);
}

TEST(SentinelIngestSink, RenewalWindow) {
    using std::chrono::seconds;
    EXPECT_EQ(tokenRenewalAfter(seconds(3599)), seconds(3299));
    EXPECT_EQ(tokenRenewalAfter(seconds(600)), seconds(300));
    EXPECT_EQ(tokenRenewalAfter(seconds(300)), seconds(150));
    EXPECT_EQ(tokenRenewalAfter(seconds(0)), seconds(0));
}

TEST(SentinelIngestSink, RefusedTokenIsReplacedOnce) {
    AzureMonitor azure;
    auto sink = build(ingestConfig(azure));
    ASSERT_TRUE(sink->Emit(core::Context::background(), VerdictEvent(true, 90)).has_value());
    azure.revoke("tok-1");
    ASSERT_TRUE(sink->Emit(core::Context::background(), VerdictEvent(true, 90)).has_value());
    EXPECT_EQ(azure.tokenRequests().size(), 2u);
    const auto ingest = azure.ingestRequests();
    ASSERT_EQ(ingest.size(), 3u);
    EXPECT_EQ(ingest[1].header("Authorization"), "Bearer tok-1");
    EXPECT_EQ(ingest[2].header("Authorization"), "Bearer tok-2");

    // A new token refused as well: one renewal only, then the 401 stands.
    azure.revoke("tok-2");
    azure.revoke("tok-3");
    EXPECT_EQ(messageOf(sink->Emit(core::Context::background(), VerdictEvent(true, 90))), "http 401");
    EXPECT_EQ(azure.tokenRequests().size(), 3u);
}

TEST(SentinelIngestSink, ThrottlingIsRetriedWithTheSameToken) {
    AzureMonitor azure({429, 503, 204});
    auto sink = build(ingestConfig(azure));
    ASSERT_TRUE(sink->Emit(core::Context::background(), VerdictEvent(true, 90)).has_value());
    EXPECT_EQ(azure.ingestRequests().size(), 3u);
    EXPECT_EQ(azure.tokenRequests().size(), 1u);
}

TEST(SentinelIngestSink, RefusedCredentialsNameTheErrorCodeNotTheSecret) {
    LogCapture log;
    AzureMonitor azure({204}, 401);
    auto sink = build(ingestConfig(azure));
    const auto st = sink->Emit(core::Context::background(), VerdictEvent(true, 90));
    EXPECT_EQ(messageOf(st), "token: http 401 (invalid_client)");
    EXPECT_TRUE(azure.ingestRequests().empty());
    EXPECT_EQ(azure.tokenRequests().size(), 1u);  // a 401 from the identity service is final
    EXPECT_EQ(log.text().find("S3cret"), std::string::npos);
}

TEST(SentinelIngestSink, UrlsOfTheRequests) {
    EXPECT_EQ(ingestionURL("https://dce.ingest.monitor.azure.com//", kDCR, kStream),
              std::string("https://dce.ingest.monitor.azure.com/dataCollectionRules/") + kDCR + "/streams/" + kStream +
                  "?api-version=2023-01-01");
    EXPECT_EQ(entraTokenURL("https://login.microsoftonline.us/", "contoso.onmicrosoft.com"),
              "https://login.microsoftonline.us/contoso.onmicrosoft.com/oauth2/v2.0/token");
}
