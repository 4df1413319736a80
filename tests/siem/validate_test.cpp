#include "siem/validate.hpp"
#include "siem/sink_factory.hpp"

#include <gtest/gtest.h>

#include <functional>

using namespace pemtic::siem;

namespace {

std::string messageOf(const pemtic::core::Status& st) { return st ? std::string() : st.error().message(); }

void setIngest(SIEMConfig& c) {
    c.Mode = "sentinel-ingest";
    auto& s = c.sink<SentinelIngestSettings>();
    s.Endpoint = "https://dce-1.westeurope-1.ingest.monitor.azure.com";
    s.DCR = "dcr-0123456789abcdef0123456789ABCDEF";
    s.Stream = "Custom-PemticEvents_CL";
    s.Tenant = "72f988bf-86f1-41af-91ab-2d7cd011db47";
    s.ClientID = "c";
    s.ClientSecret = "s";
    s.Authority = "https://login.microsoftonline.com";
}

void setSyslog(SIEMConfig& c, std::string addr) {
    c.Mode = "syslog";
    auto& s = c.sink<SyslogSettings>();
    s.Addr = std::move(addr);
    s.Facility = "local0";
    s.AppName = "pemtic";
}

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
        {"sentinel-ingest without secret",
         [](SIEMConfig& c) {
             setIngest(c);
             c.sink<SentinelIngestSettings>().ClientSecret = "";
         },
         "sentinel-ingest requires -sentinel.endpoint, -sentinel.dcr, -sentinel.stream, -sentinel.tenant, "
         "-sentinel.client-id, and -sentinel.client-secret"},
        {"sentinel-ingest without endpoint",
         [](SIEMConfig& c) {
             setIngest(c);
             c.sink<SentinelIngestSettings>().Endpoint = "";
         },
         "sentinel-ingest requires -sentinel.endpoint, -sentinel.dcr, -sentinel.stream, -sentinel.tenant, "
         "-sentinel.client-id, and -sentinel.client-secret"},
        {"sentinel-ingest ok", [](SIEMConfig& c) { setIngest(c); }, ""},
        {"sentinel-ingest plain http to a remote endpoint",
         [](SIEMConfig& c) {
             setIngest(c);
             c.sink<SentinelIngestSettings>().Endpoint = "http://dce.example.com";
         },
         "invalid sentinel endpoint: scheme must be https (http only to a loopback address), got \"http\""},
        {"sentinel-ingest plain http to loopback",
         [](SIEMConfig& c) {
             setIngest(c);
             c.sink<SentinelIngestSettings>().Endpoint = "http://127.0.0.1:8080";
             c.sink<SentinelIngestSettings>().Authority = "http://localhost:8081";
         },
         ""},
        {"sentinel-ingest endpoint not a URL",
         [](SIEMConfig& c) {
             setIngest(c);
             c.sink<SentinelIngestSettings>().Endpoint = "dce.example.com";
         },
         "invalid sentinel endpoint: scheme must be http or https, got \"\""},
        {"sentinel-ingest short rule id",
         [](SIEMConfig& c) {
             setIngest(c);
             c.sink<SentinelIngestSettings>().DCR = "dcr-0123";
         },
         "invalid sentinel dcr \"dcr-0123\" (want dcr- and 32 hex digits)"},
        {"sentinel-ingest rule id not hex",
         [](SIEMConfig& c) {
             setIngest(c);
             c.sink<SentinelIngestSettings>().DCR = "dcr-0123456789abcdef0123456789abcdeg";
         },
         "invalid sentinel dcr \"dcr-0123456789abcdef0123456789abcdeg\" (want dcr- and 32 hex digits)"},
        {"sentinel-ingest stream without prefix",
         [](SIEMConfig& c) {
             setIngest(c);
             c.sink<SentinelIngestSettings>().Stream = "PemticEvents_CL";
         },
         "invalid sentinel stream \"PemticEvents_CL\" (want Custom-<name> or Microsoft-<name>, letters, digits, _ "
         "and -)"},
        {"sentinel-ingest stream with a slash",
         [](SIEMConfig& c) {
             setIngest(c);
             c.sink<SentinelIngestSettings>().Stream = "Custom-a/../b";
         },
         "invalid sentinel stream \"Custom-a/../b\" (want Custom-<name> or Microsoft-<name>, letters, digits, _ "
         "and -)"},
        {"sentinel-ingest tenant with a slash",
         [](SIEMConfig& c) {
             setIngest(c);
             c.sink<SentinelIngestSettings>().Tenant = "t/x";
         },
         "invalid sentinel tenant \"t/x\""},
        {"sentinel-ingest authority over http",
         [](SIEMConfig& c) {
             setIngest(c);
             c.sink<SentinelIngestSettings>().Authority = "http://login.example.com";
         },
         "invalid sentinel authority: scheme must be https (http only to a loopback address), got \"http\""},
        {"otlp default url",
         [](SIEMConfig& c) {
             c.Mode = "otlp";
             c.sink<OtlpSettings>().URL = kDefaultOtlpURL;
         },
         ""},
        {"otlp without url",
         [](SIEMConfig& c) {
             c.Mode = "otlp";
             c.sink<OtlpSettings>().URL = "";
         },
         "otlp requires -otlp.url"},
        {"otlp bad scheme",
         [](SIEMConfig& c) {
             c.Mode = "otlp";
             c.sink<OtlpSettings>().URL = "grpc://127.0.0.1:4317";
         },
         "invalid otlp url: scheme must be http or https, got \"grpc\""},
        {"syslog without addr", [](SIEMConfig& c) { setSyslog(c, ""); }, "syslog requires -syslog.addr"},
        {"syslog tcp ok", [](SIEMConfig& c) { setSyslog(c, "tcp://127.0.0.1:514"); }, ""},
        {"syslog tls default port", [](SIEMConfig& c) { setSyslog(c, "tls://logs.example.com"); }, ""},
        {"syslog udp ipv6", [](SIEMConfig& c) { setSyslog(c, "udp://[::1]:5514"); }, ""},
        {"syslog http scheme", [](SIEMConfig& c) { setSyslog(c, "http://127.0.0.1:514"); },
         "invalid syslog addr: scheme must be tcp, tls or udp, got \"http\""},
        {"syslog with a path", [](SIEMConfig& c) { setSyslog(c, "tcp://127.0.0.1:514/x"); },
         "invalid syslog addr: must be only scheme, host and port"},
        {"syslog without host", [](SIEMConfig& c) { setSyslog(c, "udp://:514"); },
         "invalid syslog addr: must include host (e.g. tls://siem.example.com:6514)"},
        {"syslog port out of range", [](SIEMConfig& c) { setSyslog(c, "tcp://127.0.0.1:70000"); },
         "invalid syslog addr: parse \"tcp://127.0.0.1:70000\": invalid port \":70000\" after host"},
        {"syslog port zero", [](SIEMConfig& c) { setSyslog(c, "udp://127.0.0.1:0"); },
         "invalid syslog addr: invalid port 0"},
        {"syslog unknown facility",
         [](SIEMConfig& c) {
             setSyslog(c, "tcp://127.0.0.1:514");
             c.sink<SyslogSettings>().Facility = "local8";
         },
         "unknown syslog facility \"local8\""},
        {"syslog appname with a space",
         [](SIEMConfig& c) {
             setSyslog(c, "tcp://127.0.0.1:514");
             c.sink<SyslogSettings>().AppName = "pem tic";
         },
         "invalid syslog appname \"pem tic\" (1 to 48 printable ASCII characters)"},
        {"syslog max-bytes too small",
         [](SIEMConfig& c) {
             setSyslog(c, "tcp://127.0.0.1:514");
             c.sink<SyslogSettings>().MaxBytes = 100;
         },
         "syslog max-bytes must be 0 or at least 480, got 100"},
        {"spool with a network sink",
         [](SIEMConfig& c) {
             setSyslog(c, "udp://127.0.0.1:514");
             c.SpoolDir = "/tmp/spool";
             c.SpoolMaxMB = 1;
         },
         ""},
        {"spool with stdout",
         [](SIEMConfig& c) {
             c.Mode = "stdout";
             c.SpoolDir = "/tmp/spool";
             c.SpoolMaxMB = 1;
         },
         "siem spool requires a network sink, not \"stdout\""},
        {"spool bound of zero",
         [](SIEMConfig& c) {
             setSyslog(c, "udp://127.0.0.1:514");
             c.SpoolDir = "/tmp/spool";
         },
         "siem spool size must be from 1 to 8796093022207 MiB, got 0"},
        {"flush without spool",
         [](SIEMConfig& c) {
             setSyslog(c, "udp://127.0.0.1:514");
             c.Flush = true;
         },
         "siem flush requires -siem.spool"},
        {"sink errors come before spool errors",
         [](SIEMConfig& c) {
             c.Mode = "loki";
             c.Flush = true;
         },
         "loki requires -loki.url"},
        {"unknown mode is lower-cased", [](SIEMConfig& c) { c.Mode = "Kafka"; },
         "unknown siem mode \"kafka\" (valid: "
         "none|stdout|splunk|sentinel|sentinel-ingest|datadog|elastic|loki|webhook|otlp|syslog)"},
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
