#include "siem/datadog_sink.hpp"

#include <gtest/gtest.h>

#include "siem_test_util.hpp"

using namespace pemtic;
using namespace pemtic::siem;
using testutil::Collector;
using testutil::TestEvent;

TEST(DatadogSink, IntakeURLOfSite) {
    EXPECT_EQ(datadogIntakeURL(""), "https://http-intake.logs.datadoghq.com/api/v2/logs");
    EXPECT_EQ(datadogIntakeURL("datadoghq.eu"), "https://http-intake.logs.datadoghq.eu/api/v2/logs");
    EXPECT_EQ(datadogIntakeURL("us3.datadoghq.com"), "https://http-intake.logs.us3.datadoghq.com/api/v2/logs");
    auto sink = newDatadogSink("k", "", testutil::plainClient(), testutil::fastRetry());
    EXPECT_EQ(sink->url(), "https://http-intake.logs.datadoghq.com/api/v2/logs");
}

TEST(DatadogSink, PostsEventArrayWithApiKey) {
    Collector collector;
    auto sink =
        newDatadogSink("dd-key-1", "datadoghq.eu", testutil::plainClient(), testutil::fastRetry(), collector.url());
    const TestEvent ev("verdict");
    ASSERT_TRUE(sink->Emit(core::Context::background(), ev).has_value());
    const auto req = collector.only();
    EXPECT_EQ(req.method, "POST");
    EXPECT_EQ(req.target, "/api/v2/logs");
    EXPECT_EQ(req.header("DD-API-KEY"), "dd-key-1");
    EXPECT_EQ(req.header("Content-Type"), "application/json");
    EXPECT_EQ(req.body, "[" + ev.json() + "]");
}

TEST(DatadogSink, BatchRetriesAndEncodingFailure) {
    Collector collector({500, 429, 202});
    auto sink = newDatadogSink("k", "", testutil::plainClient(), testutil::fastRetry(), collector.url());
    const TestEvent a("a"), b("b");
    const Event* both[] = {&a, &b};
    ASSERT_TRUE(sink->EmitBatch(core::Context::background(), both).has_value());
    const auto reqs = collector.requests();
    ASSERT_EQ(reqs.size(), 3u);
    for (const auto& r : reqs) EXPECT_EQ(r.body, "[" + a.json() + "," + b.json() + "]");

    EXPECT_EQ(testutil::messageOf(sink->Emit(core::Context::background(), testutil::unencodableEvent())),
              "datadog marshal: json: unsupported value: NaN");
    EXPECT_EQ(collector.requests().size(), 3u);
}
