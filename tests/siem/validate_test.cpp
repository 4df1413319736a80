#include "siem/validate.hpp"
#include "siem/sink_factory.hpp"

#include <gtest/gtest.h>

#include <functional>

using namespace pemtic::siem;

namespace {

std::string messageOf(const pemtic::core::Status& st) { return st ? std::string() : st.error().message(); }

struct ConfigCase {
    const char* name;
    std::function<void(SIEMConfig&)> set;
    std::string want;  // empty: valid
};

}  // namespace

TEST(ValidateSIEMConfig, EveryRuleAndMessage) {
    const std::vector<ConfigCase> cases = {
        {"empty mode", [](SIEMConfig& c) { c.Mode = ""; }, ""},
        {"none", [](SIEMConfig& c) { c.Mode = "none"; }, ""},
        {"stdout in capitals", [](SIEMConfig& c) { c.Mode = "STDOUT"; }, ""},
        {"splunk without token",
         [](SIEMConfig& c) {
             c.Mode = "splunk";
             c.sink<SplunkSettings>().URL = "https://h:8088";
         },
         "splunk requires -splunk.url and -splunk.token"},
        {"splunk without url",
         [](SIEMConfig& c) {
             c.Mode = "splunk";
             c.sink<SplunkSettings>().Token = "t";
         },
         "splunk requires -splunk.url and -splunk.token"},
        {"splunk bad scheme",
         [](SIEMConfig& c) {
             c.Mode = "Splunk";
             c.sink<SplunkSettings>().URL = "ftp://h";
             c.sink<SplunkSettings>().Token = "t";
         },
         "invalid splunk url: scheme must be http or https, got \"ftp\""},
        {"splunk ok",
         [](SIEMConfig& c) {
             c.Mode = "splunk";
             c.sink<SplunkSettings>().URL = "https://h:8088";
             c.sink<SplunkSettings>().Token = "t";
         },
         ""},
        {"sentinel without log type",
         [](SIEMConfig& c) {
             c.Mode = "sentinel";
             c.sink<SentinelSettings>().Workspace = "w";
             c.sink<SentinelSettings>().Key = "a2V5";
         },
         "sentinel requires -sentinel.workspace, -sentinel.key, and -sentinel.logtype"},
        {"sentinel without key",
         [](SIEMConfig& c) {
             c.Mode = "sentinel";
             c.sink<SentinelSettings>().Workspace = "w";
             c.sink<SentinelSettings>().LogType = "L";
         },
         "sentinel requires -sentinel.workspace, -sentinel.key, and -sentinel.logtype"},
        {"sentinel key not base64",
         [](SIEMConfig& c) {
             c.Mode = "sentinel";
             c.sink<SentinelSettings>().Workspace = "w";
             c.sink<SentinelSettings>().LogType = "L";
             c.sink<SentinelSettings>().Key = "a2V5!";
         },
         "invalid sentinel key (not valid base64): illegal base64 data at input byte 4"},
        {"sentinel ok",
         [](SIEMConfig& c) {
             c.Mode = "sentinel";
             c.sink<SentinelSettings>().Workspace = "w";
             c.sink<SentinelSettings>().LogType = "L";
             c.sink<SentinelSettings>().Key = "a2V5";
         },
         ""},
        {"datadog without key", [](SIEMConfig& c) { c.Mode = "datadog"; }, "datadog requires -datadog.api-key"},
        {"datadog ok",
         [](SIEMConfig& c) {
             c.Mode = "datadog";
             c.sink<DatadogSettings>().APIKey = "k";
         },
         ""},
        {"elastic without url", [](SIEMConfig& c) { c.Mode = "elastic"; }, "elastic requires -elastic.url"},
        {"elastic ftp",
         [](SIEMConfig& c) {
             c.Mode = "elastic";
             c.sink<ElasticSettings>().URL = "ftp://h:9200";
         },
         "invalid elastic url: scheme must be http or https, got \"ftp\""},
        {"elastic ok",
         [](SIEMConfig& c) {
             c.Mode = "elastic";
             c.sink<ElasticSettings>().URL = "http://127.0.0.1:9200";
         },
         ""},
        {"loki without url", [](SIEMConfig& c) { c.Mode = "loki"; }, "loki requires -loki.url"},
        {"loki without host",
         [](SIEMConfig& c) {
             c.Mode = "loki";
             c.sink<LokiSettings>().URL = "http:///push";
         },
         "invalid loki url: must include host (e.g. https://siem.example.com:8088/path)"},
        {"webhook without url", [](SIEMConfig& c) { c.Mode = "webhook"; }, "webhook requires -webhook.url"},
        {"webhook path only after scheme",
         [](SIEMConfig& c) {
             c.Mode = "webhook";
             c.sink<WebhookSettings>().URL = "https:/hooks/x";
         },
         "invalid webhook url: must include host (e.g. https://siem.example.com:8088/path)"},
        {"webhook relative path",
         [](SIEMConfig& c) {
             c.Mode = "webhook";
             c.sink<WebhookSettings>().URL = "/hooks/x";
         },
         "invalid webhook url: scheme must be http or https, got \"\""},
        {"unknown mode is lower-cased", [](SIEMConfig& c) { c.Mode = "Kafka"; },
         "unknown siem mode \"kafka\" (valid: none|stdout|splunk|sentinel|datadog|elastic|loki|webhook)"},
    };
    for (const auto& tc : cases) {
        SIEMConfig cfg;
        tc.set(cfg);
        EXPECT_EQ(messageOf(validateSIEMConfig(cfg)), tc.want) << tc.name;
    }
}

TEST(ValidateSIEMConfig, SentinelKeyMustBePadded) {
    SIEMConfig cfg;
    cfg.Mode = "sentinel";
    cfg.sink<SentinelSettings>().Workspace = "w";
    cfg.sink<SentinelSettings>().LogType = "L";
    cfg.sink<SentinelSettings>().Key = "a2V";  // "key" without its padding
    EXPECT_EQ(
        messageOf(validateSIEMConfig(cfg)).rfind("invalid sentinel key (not valid base64): illegal base64 data", 0),
        0u);
}

TEST(ValidateURL, SchemeHostAndParseErrors) {
    EXPECT_TRUE(validateURL("https://splunk.example.com:8088").has_value());
    EXPECT_TRUE(validateURL("HTTP://127.0.0.1/x").has_value());
    EXPECT_EQ(messageOf(validateURL("mailto:someone@example.com")), "scheme must be http or https, got \"mailto\"");
    EXPECT_EQ(messageOf(validateURL("https://")).rfind("must include host (e.g. https://", 0), 0u);
    // A parse error comes back as the parser wrote it, password hidden.
    const std::string bad = messageOf(validateURL("http://user:hunter2@h:99999/"));
    EXPECT_EQ(bad.rfind("parse ", 0), 0u) << bad;
    EXPECT_EQ(bad.find("hunter2"), std::string::npos) << bad;
}
