// Credentials must never reach a log record or an error text, whatever
// happens to the delivery.

#include <gtest/gtest.h>

#include "siem/datadog_sink.hpp"
#include "siem/sentinel_sink.hpp"
#include "siem/sink_factory.hpp"
#include "siem_test_util.hpp"

using namespace pemtic;
using namespace pemtic::siem;
using namespace std::chrono_literals;
using testutil::Collector;
using testutil::LogCapture;
using testutil::TestEvent;

namespace {

const std::vector<std::string> kSecrets = {
    "SplunkTok3n",          "ddApiK3y",      "ElasticPassw0rd", "ElasticApiK3y",
    "LokiPassw0rd",         "WebhookBear3r", "UrlPassw0rd",     "SentinelRawK3y",
    "U2VudGluZWxSYXdLM3k=",  // base64 of the Sentinel key
};

void expectNoSecret(const std::string& text, const std::string& where) {
    for (const auto& s : kSecrets) EXPECT_EQ(text.find(s), std::string::npos) << s << " in " << where << ": " << text;
}

std::vector<SIEMConfig> urlConfigs(const std::string& base) {
    SIEMConfig common;
    common.MaxRetries = 1;
    common.BackoffMs = 1;
    common.BackoffMaxMs = 2;
    common.TLSInsecure = true;
    const std::string withPassword = "http://user:UrlPassw0rd@" + base.substr(std::string("http://").size());

    SIEMConfig splunk = common;
    splunk.Mode = "splunk";
    splunk.sink<SplunkSettings>().URL = base;
    splunk.sink<SplunkSettings>().Token = "SplunkTok3n";
    SIEMConfig elasticBasic = common;
    elasticBasic.Mode = "elastic";
    elasticBasic.sink<ElasticSettings>().URL = withPassword;
    elasticBasic.sink<ElasticSettings>().Username = "elastic";
    elasticBasic.sink<ElasticSettings>().Password = "ElasticPassw0rd";
    SIEMConfig elasticKey = elasticBasic;
    elasticKey.sink<ElasticSettings>().URL = base;
    elasticKey.sink<ElasticSettings>().APIKey = "ElasticApiK3y";
    SIEMConfig loki = common;
    loki.Mode = "loki";
    loki.sink<LokiSettings>().URL = withPassword;
    loki.sink<LokiSettings>().Username = "u";
    loki.sink<LokiSettings>().Password = "LokiPassw0rd";
    SIEMConfig webhook = common;
    webhook.Mode = "webhook";
    webhook.sink<WebhookSettings>().URL = base + "/hook";
    // The second entry is malformed: its warning must not repeat it.
    webhook.sink<WebhookSettings>().Headers = "Authorization:Bearer WebhookBear3r, X-Token WebhookBear3r";
    return {splunk, elasticBasic, elasticKey, loki, webhook};
}

}  // namespace

TEST(Secrets, NeverInLogOrErrors) {
    int closedPort = 0;
    {
        testsupport::LocalServer gone;
        ASSERT_TRUE(gone.start());
        closedPort = gone.port();
    }
    Collector refusing({401});
    Collector failing({503});
    const std::vector<std::string> bases = {refusing.url(), failing.url(),
                                            "http://127.0.0.1:" + std::to_string(closedPort)};
    LogCapture log;
    for (const auto& base : bases) {
        std::vector<std::unique_ptr<SIEMSink>> sinks;
        for (const auto& cfg : urlConfigs(base)) {
            auto sink = NewSIEMSink(cfg);
            ASSERT_TRUE(sink.has_value()) << sink.error().message();
            sinks.push_back(std::move(*sink));
        }
        auto client = newHTTPClient("", "", "", true, 10s);
        ASSERT_TRUE(client.has_value());
        sinks.push_back(newDatadogSink("ddApiK3y", "", *client, testutil::fastRetry(1), base));
        auto sentinel =
            newSentinelSink("ws", "U2VudGluZWxSYXdLM3k=", "L", "EventUTC", *client, testutil::fastRetry(1), base);
        ASSERT_TRUE(sentinel.has_value());
        sinks.push_back(std::move(*sentinel));

        for (auto& sink : sinks) {
            auto st = sink->Emit(core::Context::background(), TestEvent("x"));
            ASSERT_FALSE(st.has_value()) << base;
            expectNoSecret(st.error().message(), "error");
        }
    }
    // Each request really carried its credential: the check above is not vacuous.
    bool sawToken = false;
    for (const auto& r : refusing.requests()) sawToken |= r.header("Authorization") == "Splunk SplunkTok3n";
    EXPECT_TRUE(sawToken);
    EXPECT_NE(log.text().find("ignoring malformed header entry"), std::string::npos);
    expectNoSecret(log.text(), "log");
}

TEST(Secrets, NotInValidationErrors) {
    SIEMConfig cfg;
    cfg.Mode = "sentinel";
    cfg.sink<SentinelSettings>().Workspace = "ws";
    cfg.sink<SentinelSettings>().LogType = "L";
    cfg.sink<SentinelSettings>().Key = "SentinelRawK3y!";
    auto sink = NewSIEMSink(cfg);
    ASSERT_FALSE(sink.has_value());
    expectNoSecret(sink.error().message(), "validation");

    auto direct = newSentinelSink("ws", "SentinelRawK3y!", "L", "", nullptr, {});
    ASSERT_FALSE(direct.has_value());
    expectNoSecret(direct.error().message(), "sentinel construction");

    cfg = SIEMConfig{};
    cfg.Mode = "webhook";
    cfg.sink<WebhookSettings>().URL = "ftp://user:UrlPassw0rd@host/x";
    sink = NewSIEMSink(cfg);
    ASSERT_FALSE(sink.has_value());
    expectNoSecret(sink.error().message(), "url validation");
    cfg.sink<WebhookSettings>().URL = "http://user:UrlPassw0rd@host:99999/x";  // a parse error quotes the URL
    sink = NewSIEMSink(cfg);
    ASSERT_FALSE(sink.has_value());
    EXPECT_NE(sink.error().message().find("xxxxx"), std::string::npos) << sink.error().message();
    expectNoSecret(sink.error().message(), "url parse");
}
