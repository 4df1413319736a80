// URLs in error texts show only scheme, host and port: a webhook's path or
// query is often the credential itself.

#include <gtest/gtest.h>

#include "siem/http_post.hpp"
#include "siem/sink_factory.hpp"
#include "siem_test_util.hpp"

using namespace pemtic;
using namespace pemtic::siem;
using testutil::LogCapture;
using testutil::TestEvent;

// Each input holds a path, query, fragment or user part that must vanish. A missing port is filled
// in from the scheme (https gives :443), the scheme is lower-cased while the host keeps its case,
// and IPv6 brackets stay. Text with no scheme and host shrinks to the bare ellipsis.
TEST(UrlOrigin, KeepsSchemeHostAndPortOnly) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"https://hooks.example/services/T000/B000/XXXXSECRET", "https://hooks.example:443/…"},
        {"http://127.0.0.1:8080/hook?token=s3cret#frag", "http://127.0.0.1:8080/…"},
        {"https://user:pw@siem.example.com:8088/x", "https://siem.example.com:8088/…"},
        {"http://[::1]:9000/p", "http://[::1]:9000/…"},
        {"HTTPS://Hooks.Example/x", "https://Hooks.Example:443/…"},
        {"/only/a/path?key=s3cret", "…"},
        {"not a url at all s3cret", "…"},
    };
    for (const auto& [url, want] : cases) EXPECT_EQ(urlOrigin(url), want) << url;
}

TEST(UrlOrigin, TransportErrorsOfEveryHttpSinkHideThePath) {
    int port = 0;
    {
        // The server lives only inside this block, so the port was valid a moment ago and a later
        // connection to it is expected to fail.
        testsupport::LocalServer gone;
        ASSERT_TRUE(gone.start());
        port = gone.port();
    }
    const std::string base = "http://127.0.0.1:" + std::to_string(port);
    // Path and query both contain S3cret, so one search finds a leak of either.
    const std::string secretPath = "/hooks/PathS3cret?sig=QueryS3cret";
    std::vector<SIEMConfig> configs;
    auto add = [&](std::string mode, auto set) {
        SIEMConfig cfg;
        cfg.Mode = std::move(mode);
        // One retry and pauses of a millisecond or two keep the failing deliveries short.
        cfg.MaxRetries = 1;
        cfg.BackoffMs = 1;
        cfg.BackoffMaxMs = 2;
        set(cfg);
        configs.push_back(cfg);
    };
    add("webhook", [&](SIEMConfig& c) { c.sink<WebhookSettings>().URL = base + secretPath; });
    add("splunk", [&](SIEMConfig& c) {
        c.sink<SplunkSettings>().URL = base + "/PathS3cret";
        c.sink<SplunkSettings>().Token = "t";
    });
    add("elastic", [&](SIEMConfig& c) { c.sink<ElasticSettings>().URL = base + "/PathS3cret"; });
    add("loki", [&](SIEMConfig& c) { c.sink<LokiSettings>().URL = base + "/PathS3cret"; });
    add("otlp", [&](SIEMConfig& c) { c.sink<OtlpSettings>().URL = base + secretPath; });
    // This mode has two URLs, and both carry the marker, so the check holds whichever of them is
    // contacted first.
    add("sentinel-ingest", [&](SIEMConfig& c) {
        auto& s = c.sink<SentinelIngestSettings>();
        s.Endpoint = base + "/PathS3cret";
        s.Authority = base + "/PathS3cret";
        s.DCR = "dcr-0123456789abcdef0123456789abcdef";
        s.Stream = "Custom-Events_CL";
        s.Tenant = "tenant";
        s.ClientID = "id";
        s.ClientSecret = "secret";
    });

    // Capturing starts before the first sink is built, so the search at the end also covers what
    // construction logs.
    LogCapture log;
    for (const auto& cfg : configs) {
        auto sink = NewSIEMSink(cfg);
        ASSERT_TRUE(sink.has_value()) << cfg.Mode << ": " << sink.error().message();
        auto st = (*sink)->Emit(core::Context::background(), TestEvent("x"));
        ASSERT_FALSE(st.has_value()) << cfg.Mode;
        const std::string text = st.error().message();
        // Three things must hold together: the origin is still shown, the marker is gone, and the
        // word "connect" survives so a reader can tell why delivery failed.
        EXPECT_NE(text.find(base + "/…"), std::string::npos) << cfg.Mode << ": " << text;
        EXPECT_EQ(text.find("S3cret"), std::string::npos) << cfg.Mode << ": " << text;
        EXPECT_NE(text.find("connect"), std::string::npos) << cfg.Mode << ": the cause is kept: " << text;
    }
    EXPECT_EQ(log.text().find("S3cret"), std::string::npos) << log.text();
}

// Hiding the URL must not cost the error its kind. The collector is running, so the failure comes
// from the context canceled before the send, and isCanceled() must still say so.
TEST(UrlOrigin, ContextErrorsStayRecognisable) {
    testutil::Collector collector;
    auto client = testutil::plainClient();
    auto ctx = core::Context::withCancel(core::Context::background());
    ctx.cancel();
    auto reply = sendRedacted(ctx, *client, buildPost(collector.url("/x/S3cret"), {}, "{}"));
    ASSERT_FALSE(reply.has_value());
    EXPECT_TRUE(reply.error().isCanceled()) << reply.error().message();
    EXPECT_EQ(reply.error().message().find("S3cret"), std::string::npos) << reply.error().message();
}
