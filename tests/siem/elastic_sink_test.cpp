#include "siem/elastic_sink.hpp"

#include <gtest/gtest.h>

#include "siem_test_util.hpp"

using namespace pemtic;
using namespace pemtic::siem;
using testutil::Collector;
using testutil::TestEvent;

TEST(ElasticSink, IndexesEventAsDocumentInDefaultIndex) {
    Collector collector;
    auto sink = newElasticSink(collector.url("/"), "", "", "", "", testutil::plainClient(), testutil::fastRetry());
    const TestEvent ev("verdict");
    ASSERT_TRUE(sink->Emit(core::Context::background(), ev).has_value());
    const auto req = collector.only();
    EXPECT_EQ(req.method, "POST");
    EXPECT_EQ(req.target, "/ai-trelk-verifications/_doc");
    EXPECT_EQ(req.header("Content-Type"), "application/json");
    EXPECT_FALSE(req.hasHeader("Authorization"));
    EXPECT_EQ(req.body, ev.json());
}

TEST(ElasticSink, Authentication) {
    struct Case {
        const char* name;
        std::string user, password, apiKey;
        std::string want;  // empty: no header
    };
    const std::vector<Case> cases = {
        {"api key wins over user", "elastic", "changeme", "a2V5OnNlY3JldA==", "ApiKey a2V5OnNlY3JldA=="},
        {"basic", "elastic", "changeme", "", "Basic ZWxhc3RpYzpjaGFuZ2VtZQ=="},
        {"basic without password keeps the colon", "bob", "", "", "Basic Ym9iOg=="},
        {"password without user sends nothing", "", "changeme", "", ""},
    };
    for (const auto& c : cases) {
        Collector collector;
        auto sink = newElasticSink(collector.url(), "logs-2026", c.user, c.password, c.apiKey, testutil::plainClient(),
                                   testutil::fastRetry());
        ASSERT_TRUE(sink->Emit(core::Context::background(), TestEvent("x")).has_value()) << c.name;
        const auto req = collector.only();
        EXPECT_EQ(req.target, "/logs-2026/_doc") << c.name;
        EXPECT_EQ(req.hasHeader("Authorization"), !c.want.empty()) << c.name;
        EXPECT_EQ(req.header("Authorization"), c.want) << c.name;
    }
}

TEST(ElasticSink, BatchRefusalAndEncodingFailure) {
    Collector collector({201, 400});
    auto sink = newElasticSink(collector.url(), "", "", "", "", testutil::plainClient(), testutil::fastRetry());
    const TestEvent a("a"), b("b"), c("c");
    const Event* three[] = {&a, &b, &c};
    // One document per request; the refused second one stops the batch.
    EXPECT_EQ(testutil::messageOf(sink->EmitBatch(core::Context::background(), three)), "http 400");
    const auto reqs = collector.requests();
    ASSERT_EQ(reqs.size(), 2u);
    EXPECT_EQ(reqs[0].body, a.json());
    EXPECT_EQ(reqs[1].body, b.json());

    EXPECT_EQ(testutil::messageOf(sink->Emit(core::Context::background(), testutil::unencodableEvent())),
              "elastic marshal: json: unsupported value: NaN");
    EXPECT_EQ(collector.requests().size(), 2u);
}
