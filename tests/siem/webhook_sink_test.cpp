#include "siem/webhook_sink.hpp"

#include <gtest/gtest.h>

#include "siem_test_util.hpp"

using namespace pemtic;
using namespace pemtic::siem;
using testutil::Collector;
using testutil::TestEvent;

TEST(WebhookSink, PostsEventWithConfiguredHeaders) {
    Collector collector;
    auto sink = newWebhookSink(collector.url("/hooks/siem/"), "X-Team:blue;X-Env:prod", testutil::plainClient(),
                               testutil::fastRetry());
    const TestEvent ev("verdict");
    ASSERT_TRUE(sink->Emit(core::Context::background(), ev).has_value());
    const auto req = collector.only();
    EXPECT_EQ(req.method, "POST");
    EXPECT_EQ(req.target, "/hooks/siem/");  // no slash trimming
    EXPECT_EQ(req.header("X-Team"), "blue");
    EXPECT_EQ(req.header("X-Env"), "prod");
    EXPECT_EQ(req.header("Content-Type"), "application/json");
    EXPECT_EQ(req.body, ev.json());
}

TEST(WebhookSink, HeaderValuesAndContentTypeOverride) {
    Collector collector;
    auto sink = newWebhookSink(collector.url("/in"),
                               "content-type: application/vnd.siem+json, X-Callback: https://cb.example.com:8443/x,"
                               " Authorization: Bearer wh-token",
                               testutil::plainClient(), testutil::fastRetry());
    ASSERT_TRUE(sink->Emit(core::Context::background(), TestEvent("x")).has_value());
    const auto req = collector.only();
    EXPECT_EQ(req.header("Content-Type"), "application/vnd.siem+json");
    EXPECT_EQ(req.headers.count("Content-Type"), 1u);
    EXPECT_EQ(req.header("X-Callback"), "https://cb.example.com:8443/x");
    EXPECT_EQ(req.header("Authorization"), "Bearer wh-token");
}

TEST(WebhookSink, BatchRefusalAndEncodingFailure) {
    Collector collector({200, 401});
    auto sink = newWebhookSink(collector.url("/in"), "", testutil::plainClient(), testutil::fastRetry());
    const TestEvent a("a"), b("b"), c("c");
    const Event* three[] = {&a, &b, &c};
    EXPECT_EQ(testutil::messageOf(sink->EmitBatch(core::Context::background(), three)), "http 401");
    const auto reqs = collector.requests();
    ASSERT_EQ(reqs.size(), 2u);
    EXPECT_EQ(reqs[0].body, a.json());
    EXPECT_EQ(reqs[1].body, b.json());

    EXPECT_EQ(testutil::messageOf(sink->Emit(core::Context::background(), testutil::unencodableEvent())),
              "webhook marshal: json: unsupported value: NaN");
    EXPECT_EQ(collector.requests().size(), 2u);
}
