#include "siem/sentinel_sink.hpp"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <cstring>

#include "siem_test_util.hpp"

using namespace pemtic;
using namespace pemtic::siem;
using namespace std::chrono_literals;
using testutil::Collector;
using testutil::TestEvent;

namespace {

// "shared-key-bytes" in base64, and the same bytes raw.
constexpr const char* kKey = "c2hhcmVkLWtleS1ieXRlcw==";
constexpr const char* kRawKey = "shared-key-bytes";

// The Data Collector signature computed without any of the tool's code.
std::string expectedSignature(std::size_t bodyLength, const std::string& date) {
    const std::string canonical =
        "POST\n" + std::to_string(bodyLength) + "\napplication/json\nx-ms-date:" + date + "\n/api/logs";
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int macLen = 0;
    HMAC(EVP_sha256(), kRawKey, static_cast<int>(std::strlen(kRawKey)),
         reinterpret_cast<const unsigned char*>(canonical.data()), canonical.size(), mac, &macLen);
    std::string b64(4 * ((macLen + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(b64.data()), mac, static_cast<int>(macLen));
    b64.resize(static_cast<std::size_t>(n));
    return b64;
}

bool looksLikeHttpDate(const std::string& date) {
    const std::string days = "Mon Tue Wed Thu Fri Sat Sun", months = "Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec";
    return testutil::matchesMask(date, "@@@, ## @@@ #### ##:##:## GMT") &&
           days.find(date.substr(0, 3)) != std::string::npos && months.find(date.substr(8, 3)) != std::string::npos;
}

std::unique_ptr<SentinelSink> makeSink(const Collector& collector, const std::string& timeField,
                                       const RetryConfig& retry = testutil::fastRetry()) {
    auto sink = newSentinelSink("ws-123", kKey, "AITRELKVerifications", timeField, testutil::plainClient(), retry,
                                collector.url());
    EXPECT_TRUE(sink.has_value());
    return sink ? std::move(*sink) : nullptr;
}

}  // namespace

TEST(SentinelSink, SignedRequestWithOneEventArray) {
    Collector collector;
    auto sink = makeSink(collector, "EventUTC");
    const TestEvent ev("verdict");
    ASSERT_TRUE(sink->Emit(core::Context::background(), ev).has_value());

    const auto req = collector.only();
    EXPECT_EQ(req.method, "POST");
    EXPECT_EQ(req.target, "/api/logs?api-version=2016-04-01");
    EXPECT_EQ(req.body, "[" + ev.json() + "]");
    EXPECT_EQ(req.header("Content-Type"), "application/json");
    EXPECT_EQ(req.header("Log-Type"), "AITRELKVerifications");
    EXPECT_EQ(req.header("time-generated-field"), "EventUTC");
    const std::string date = req.header("x-ms-date");
    EXPECT_TRUE(looksLikeHttpDate(date)) << date;
    EXPECT_EQ(req.header("Authorization"), "SharedKey ws-123:" + expectedSignature(req.body.size(), date));
}

TEST(SentinelSink, EveryAttemptIsSignedAnew) {
    // The first pause is at least 1.04 s, so the two attempts fall in different seconds.
    Collector collector({503, 200});
    auto sink = makeSink(collector, "", RetryConfig{3, 1300ms, 2s, 0.2});
    const TestEvent a("a"), b("b");
    const Event* both[] = {&a, &b};
    ASSERT_TRUE(sink->EmitBatch(core::Context::background(), both).has_value());

    const auto reqs = collector.requests();
    ASSERT_EQ(reqs.size(), 2u);
    for (const auto& req : reqs) {
        EXPECT_EQ(req.body, "[" + a.json() + "," + b.json() + "]");
        EXPECT_FALSE(req.hasHeader("time-generated-field"));
        EXPECT_EQ(req.header("Authorization"),
                  "SharedKey ws-123:" + expectedSignature(req.body.size(), req.header("x-ms-date")));
    }
    EXPECT_NE(reqs[0].header("x-ms-date"), reqs[1].header("x-ms-date"));
    EXPECT_NE(reqs[0].header("Authorization"), reqs[1].header("Authorization"));
}

TEST(SentinelSink, SignatureOfEmptyBodyAndRefusal) {
    Collector refusing({403});
    auto sink = makeSink(refusing, "");
    const std::string date = "Mon, 02 Jan 2006 15:04:05 GMT";
    EXPECT_EQ(sink->signature(0, date), expectedSignature(0, date));
    EXPECT_EQ(sink->signature(123, date), expectedSignature(123, date));

    EXPECT_EQ(testutil::messageOf(sink->Emit(core::Context::background(), TestEvent("x"))), "http 403");
    EXPECT_EQ(refusing.requests().size(), 1u);
    EXPECT_EQ(testutil::messageOf(sink->Emit(core::Context::background(), testutil::unencodableEvent())),
              "sentinel marshal: json: unsupported value: NaN");
    EXPECT_EQ(refusing.requests().size(), 1u);
}

TEST(SentinelSink, CollectorURLDateFormAndBadKey) {
    EXPECT_EQ(sentinelURL("0f1e2d3c"), "https://0f1e2d3c.ods.opinsights.azure.com/api/logs?api-version=2016-04-01");
    // 2006-01-02T15:04:05Z and 2024-02-29T00:00:09Z.
    EXPECT_EQ(httpDate(std::chrono::system_clock::from_time_t(1136214245)), "Mon, 02 Jan 2006 15:04:05 GMT");
    EXPECT_EQ(httpDate(std::chrono::system_clock::from_time_t(1709164809) + 999ms), "Thu, 29 Feb 2024 00:00:09 GMT");

    auto real = newSentinelSink("ws", kKey, "L", "", testutil::plainClient(), testutil::fastRetry());
    ASSERT_TRUE(real.has_value());
    EXPECT_EQ((*real)->url(), "https://ws.ods.opinsights.azure.com/api/logs?api-version=2016-04-01");

    auto bad = newSentinelSink("ws", "not base64!", "L", "", testutil::plainClient(), testutil::fastRetry());
    ASSERT_FALSE(bad.has_value());
    EXPECT_EQ(bad.error().message().rfind("invalid sentinel key (base64): illegal base64 data at input byte ", 0), 0u);
}
