// The syslog sink: its RFC 5424 messages, then delivery through a real
// rsyslog over TCP (octet counting), TLS, TLS with a client certificate and UDP.

#include "siem/syslog_sink.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include "rsyslog_peer.hpp"
#include "siem/sink_factory.hpp"
#include "siem_test_util.hpp"

using namespace pemtic;
using namespace pemtic::siem;
using nlohmann::json;
using testsupport::RsyslogPeer;
using testutil::LogCapture;
using testutil::messageOf;
using testutil::VerdictEvent;
using Listener = RsyslogPeer::Listener;

namespace {

// EXPECT and not ASSERT, as ASSERT cannot be used in a function that returns a value. After a
// failure the caller goes on with empty fields.
EventFields fieldsOf(const Event& e) {
    auto f = readEventFields(e);
    EXPECT_TRUE(f.has_value());
    return f ? *f : EventFields{};
}

}  // namespace

TEST(SyslogMessage, Rfc5424Layout) {
    const SyslogOrigin origin{16, "pemtic", "host-1", 4242};
    const VerdictEvent failed(false, 41.25, "2026-12-14T08:30:00Z");
    // The number in angle brackets is facility * 8 + severity: 16 * 8 + 4 = 132, a warning for a
    // failed verdict. Inside the structured data a quote, a backslash and a closing bracket must
    // be escaped with a backslash, which is why the model name contains quotes and a bracket.
    const std::string want =
        "<132>1 2026-12-14T08:30:00Z host-1 pemtic 4242 ai-trelk "
        "[pemtic@32473 source=\"ai-trelk\" model.id=\"gpt-x \\\"quoted\\\" \\]\" model.provider=\"openai\" "
        "verification.is_authentic=\"false\" verification.match_pct=\"41.25\" model.fingerprint_hash=\"abc123\"] " +
        asciiJson(failed.json());
    EXPECT_EQ(formatSyslogMessage(origin, fieldsOf(failed)), want);

    // Authentic: notice; facility auth (4); no host name: "-".
    const SyslogOrigin auth{4, "app", "", 1};
    const std::string msg = formatSyslogMessage(auth, fieldsOf(VerdictEvent(true, 99, "2026-12-14T08:30:00Z", true)));
    // Searching with rfind from position 0 can only match at the start, so this is a prefix check.
    // The priority is 4 * 8 + 5 = 37.
    EXPECT_EQ(msg.rfind("<37>1 2026-12-14T08:30:00Z - app 1 ai-trelk-mcp [pemtic@32473 source=\"ai-trelk-mcp\" "
                        "mcp_server.id=\"srv-1\" verification.is_authentic=\"true\" ",
                        0),
              0u)
        << msg;

    // An event without the filtered fields: no structured data, notice.
    const std::string bare = formatSyslogMessage(origin, fieldsOf(testutil::TestEvent("x")));
    // Here the priority is 16 * 8 + 5 = 133. The event brings no fixed time, so only the first
    // digit of the year is compared.
    EXPECT_EQ(bare.substr(0, 8), "<133>1 2");
    // The two dashes stand for the missing message id and the missing structured data. RFC 5424
    // wants a dash for an absent field, since leaving it out would shift the ones behind it.
    EXPECT_NE(bare.find(" pemtic 4242 - - {\"name\":\"x\",\"value\":1.5}"), std::string::npos) << bare;
}

TEST(SyslogMessage, MessageIsAsciiJson) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"({"a":"plain"})", R"({"a":"plain"})"},
        {"{\"a\":\"caf\u00e9\"}", R"({"a":"caf\u00e9"})"},
        {"{\"a\":\"\xf0\x9f\x98\x80\"}", R"({"a":"\ud83d\ude00"})"},
        {"{\"a\":\"\u2603\\\"\"}", R"({"a":"\u2603\""})"},
    };
    for (const auto& [in, want] : cases) {
        EXPECT_EQ(asciiJson(in), want);
        // Escaping may change the spelling but not the meaning, so both texts have to parse to the
        // same value.
        EXPECT_EQ(json::parse(asciiJson(in)), json::parse(in));
    }
}

TEST(SyslogMessage, FacilitiesAndSeverities) {
    EXPECT_EQ(syslogFacility("kern"), 0);
    EXPECT_EQ(syslogFacility("authpriv"), 10);
    EXPECT_EQ(syslogFacility("local0"), 16);
    EXPECT_EQ(syslogFacility("local7"), 23);
    // Names are matched by case, and local7 is the last of its row. An unknown name gives nullopt,
    // not some default facility.
    EXPECT_EQ(syslogFacility("LOCAL0"), std::nullopt);
    EXPECT_EQ(syslogFacility("local8"), std::nullopt);
    // Severity follows the verdict and not the percentage: both events have 90, yet one is a
    // notice (5) and the other a warning (4). An event without a verdict counts as a notice.
    EXPECT_EQ(syslogSeverity(fieldsOf(VerdictEvent(true, 90))), 5);
    EXPECT_EQ(syslogSeverity(fieldsOf(VerdictEvent(false, 90))), 4);
    EXPECT_EQ(syslogSeverity(fieldsOf(testutil::TestEvent("x"))), 5);
}

// One rsyslog and one set of certificates serve the whole suite. Messages received on a listener
// therefore add up across tests, and a new test on a listener already in use has to count from
// what is there.
class RealRsyslog : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        auto fixture = testsupport::TlsFixture::create();
        ASSERT_TRUE(fixture.has_value()) << fixture.error().message();
        tls_ = std::move(*fixture);
        // The peer is built from the certificates, so they have to exist first.
        peer_ = std::make_unique<RsyslogPeer>(*tls_);
    }
    static void TearDownTestSuite() {
        // Reverse order of the setup: the peer goes before the certificates it was built with.
        peer_.reset();
        tls_.reset();
    }
    // A failed ASSERT in SetUp keeps the test body from running. A missing rsyslog thus shows up
    // as a failure and not as a silent skip.
    void SetUp() override { ASSERT_EQ(peer_->error(), "") << "a real rsyslog is part of these tests"; }

    // Common settings for all listeners; the tests change single fields of the returned copy. The
    // short backoff keeps failing deliveries quick, while the timeout of 5 s leaves room for a
    // slow handshake.
    static SIEMConfig config(Listener l) {
        SIEMConfig cfg;
        cfg.Mode = "syslog";
        cfg.MaxRetries = 1;
        cfg.BackoffMs = 1;
        cfg.BackoffMaxMs = 5;
        cfg.TimeoutMs = 5000;
        auto& s = cfg.sink<SyslogSettings>();
        s.Addr = peer_->address(l);
        s.Facility = "local0";
        s.AppName = "pemtic";
        return cfg;
    }

    static std::unique_ptr<SIEMSink> build(const SIEMConfig& cfg) {
        // The capture ends with this function, so it covers only what is logged while the sink is
        // built.
        LogCapture quiet;
        auto sink = NewSIEMSink(cfg);
        EXPECT_TRUE(sink.has_value()) << sink.error().message();
        return sink ? std::move(*sink) : nullptr;
    }

    static std::unique_ptr<testsupport::TlsFixture> tls_;
    static std::unique_ptr<RsyslogPeer> peer_;
};
// Static members that are not inline need this definition outside the class, or linking fails.
std::unique_ptr<testsupport::TlsFixture> RealRsyslog::tls_;
std::unique_ptr<RsyslogPeer> RealRsyslog::peer_;

TEST_F(RealRsyslog, TcpWithOctetCountingCarriesEveryField) {
    auto sink = build(config(Listener::Tcp));
    const VerdictEvent authentic(true, 93.5, "2026-12-14T08:30:00Z");
    const VerdictEvent failed(false, 41.25, "2026-12-14T08:31:00Z");
    const Event* two[] = {&authentic, &failed};
    ASSERT_TRUE(sink->EmitBatch(core::Context::background(), two).has_value());

    // Delivery is complete for the sink before rsyslog has handed the messages on, so the test
    // waits for two of them and then checks that there are no more.
    const auto got = peer_->awaitReceived(Listener::Tcp, 2);
    ASSERT_EQ(got.size(), 2u) << peer_->log();
    EXPECT_EQ(got[0]["facility"], "local0");
    EXPECT_EQ(got[0]["severity"], "notice");
    EXPECT_EQ(got[1]["severity"], "warning");
    // This is local0 with notice again, 16 * 8 + 5 = 133, now as rsyslog read it from the wire.
    EXPECT_EQ(got[0]["pri"], "133");
    EXPECT_EQ(got[0]["timestamp"], "2026-12-14T08:30:00Z");
    EXPECT_EQ(got[0]["appname"], "pemtic");
    // Process id and host name are not part of the configuration; the sink fills them in by
    // itself.
    EXPECT_EQ(got[0]["procid"], std::to_string(::getpid()));
    EXPECT_EQ(got[0]["msgid"], "ai-trelk");
    EXPECT_EQ(got[0]["hostname"], hostName());
    // The escapes arrive as they were sent: rsyslog reports the structured data in its raw form.
    EXPECT_EQ(got[1]["sd"],
              "[pemtic@32473 source=\"ai-trelk\" model.id=\"gpt-x \\\"quoted\\\" \\]\" model.provider=\"openai\" "
              "verification.is_authentic=\"false\" verification.match_pct=\"41.25\" "
              "model.fingerprint_hash=\"abc123\"]");
    // The message is the event, unchanged as JSON.
    EXPECT_EQ(json::parse(got[0]["msg"].get<std::string>()), json::parse(authentic.json()));
    EXPECT_EQ(json::parse(got[1]["msg"].get<std::string>()), json::parse(failed.json()));
}

TEST_F(RealRsyslog, TlsVerifiesTheCollector) {
    auto cfg = config(Listener::Tls);
    {
        // Without the CA the collector's certificate is not trusted.
        auto sink = build(cfg);
        const auto st = sink->Emit(core::Context::background(), VerdictEvent(true, 90));
        ASSERT_FALSE(st.has_value());
        // The text is checked so that another failure, such as a refused connection, does not pass
        // for a rejected certificate.
        EXPECT_NE(st.error().message().find("certificate verify failed"), std::string::npos) << st.error().message();
    }
    cfg.TLSCAFile = tls_->caCert();
    auto sink = build(cfg);
    const VerdictEvent ev(false, 12, "2026-12-14T09:00:00Z");
    ASSERT_TRUE(sink->Emit(core::Context::background(), ev).has_value());
    const auto got = peer_->awaitReceived(Listener::Tls, 1);
    // Exactly one message: the attempt without the CA must not have delivered its event.
    ASSERT_EQ(got.size(), 1u) << peer_->log();
    EXPECT_EQ(got[0]["severity"], "warning");
    EXPECT_EQ(json::parse(got[0]["msg"].get<std::string>()), json::parse(ev.json()));

    // Insecure skips the check.
    auto insecure = config(Listener::Tls);
    // No CA file is set here, so only this switch can let the connection through.
    insecure.TLSInsecure = true;
    ASSERT_TRUE(build(insecure)->Emit(core::Context::background(), VerdictEvent(true, 90)).has_value());
    // The count covers the whole listener: the verified event from above and this one.
    EXPECT_EQ(peer_->awaitReceived(Listener::Tls, 2).size(), 2u);
}

TEST_F(RealRsyslog, MutualTlsNeedsTheClientCertificate) {
    auto cfg = config(Listener::MutualTls);
    cfg.TLSCAFile = tls_->caCert();
    {
        auto sink = build(cfg);
        const auto st = sink->Emit(core::Context::background(), VerdictEvent(true, 90));
        ASSERT_FALSE(st.has_value()) << "a collector that refuses us must not look like a delivery";
        // In TLS 1.3 a client can finish its side of the handshake before the server has judged
        // its certificate. The refusal may thus arrive late, and it still has to be reported as a
        // handshake error.
        EXPECT_NE(st.error().message().find("tls handshake with 127.0.0.1:"), std::string::npos)
            << st.error().message();
    }
    // Certificate and key are set together, since the certificate proves nothing without its
    // private key. The CA stays in place, so both sides are verified.
    cfg.TLSCertFile = tls_->clientCert();
    cfg.TLSKeyFile = tls_->clientKey();
    auto sink = build(cfg);
    const auto st = sink->Emit(core::Context::background(), VerdictEvent(true, 90));
    ASSERT_TRUE(st.has_value()) << st.error().message() << "\n" << peer_->log();
    const auto got = peer_->awaitReceived(Listener::MutualTls, 1);
    // One message in total, so the refused attempt left nothing behind.
    ASSERT_EQ(got.size(), 1u) << peer_->log();
    EXPECT_EQ(got[0]["appname"], "pemtic");
}

TEST_F(RealRsyslog, UdpOneDatagramPerEvent) {
    auto cfg = config(Listener::Udp);
    // Both values differ from those in config(), which shows that the settings reach the message
    // and are not fixed in the sink.
    cfg.sink<SyslogSettings>().Facility = "daemon";
    cfg.sink<SyslogSettings>().AppName = "pemtic-cron";
    auto sink = build(cfg);
    const VerdictEvent a(true, 90, "2026-12-14T10:00:00Z");
    const VerdictEvent b(false, 20, "2026-12-14T10:00:01Z");
    const Event* two[] = {&a, &b};
    ASSERT_TRUE(sink->EmitBatch(core::Context::background(), two).has_value());
    const auto got = peer_->awaitReceived(Listener::Udp, 2);
    // Two events give two separate messages, so the batch was not joined into one datagram.
    ASSERT_EQ(got.size(), 2u) << peer_->log();
    EXPECT_EQ(got[0]["facility"], "daemon");
    EXPECT_EQ(got[0]["appname"], "pemtic-cron");
    EXPECT_EQ(got[1]["severity"], "warning");
    EXPECT_EQ(json::parse(got[1]["msg"].get<std::string>()), json::parse(b.json()));
}

TEST_F(RealRsyslog, OversizedEventIsAnErrorNeverCut) {
    // A maxBytes of 0 leaves the limit to the sink, which then applies 2048 on UDP; the TCP case
    // sets its own limit of 1000.
    struct Case {
        Listener listener;
        std::int64_t maxBytes;
    };
    // 3000 bytes of anomalies: over UDP's default of 2048, and over 1000 on TCP.
    class BigEvent : public Event {
    public:
        void writeJson(core::JsonWriter& w) const override {
            // The padding alone exceeds both limits, whatever the header adds to it.
            w.beginObject().member("source", "ai-trelk").member("pad", std::string(3000, 'x')).endObject();
        }
    };
    for (const auto& c : std::vector<Case>{{Listener::Udp, 0}, {Listener::Tcp, 1000}}) {
        auto cfg = config(c.listener);
        cfg.sink<SyslogSettings>().MaxBytes = c.maxBytes;
        auto sink = build(cfg);
        // Earlier tests may have left messages on this listener, so the check below is relative to
        // this count.
        const std::size_t before = peer_->received(c.listener).size();
        const auto st = sink->Emit(core::Context::background(), BigEvent());
        ASSERT_FALSE(st.has_value());
        EXPECT_EQ(st.error().kind(), core::ErrorKind::Undeliverable);
        const std::string limit = c.maxBytes == 0 ? "2048" : std::to_string(c.maxBytes);
        // The message has to name the option and the limit in force, also when that limit is the
        // default.
        EXPECT_NE(st.error().message().find("exceeds -syslog.max-bytes " + limit), std::string::npos)
            << st.error().message();
        // Nothing arrives, not even a part.
        ASSERT_TRUE(sink->Emit(core::Context::background(), VerdictEvent(true, 1)).has_value());
        // The small event sent after the big one serves as a marker: once it has arrived, exactly
        // one new message means that the big one was not sent before it.
        const auto got = peer_->awaitReceived(c.listener, before + 1);
        ASSERT_EQ(got.size(), before + 1) << peer_->log();
        // A run of x would be a piece of the padding, the sign of an event that was cut and sent
        // in part.
        EXPECT_EQ(got.back()["msg"].get<std::string>().find("xxxx"), std::string::npos);
    }
}

TEST_F(RealRsyslog, CollectorDownIsRetriedThenAnError) {
    auto cfg = config(Listener::Tcp);
    // The test expects nothing to listen on port 1 of the loopback address, so each attempt is
    // refused at once and does not wait for the timeout.
    cfg.sink<SyslogSettings>().Addr = "tcp://127.0.0.1:1";
    cfg.MaxRetries = 2;
    auto sink = build(cfg);
    const auto st = sink->Emit(core::Context::background(), VerdictEvent(true, 90));
    // Retries do not add up in the text: the caller gets one error, with the configured address
    // first and then the step that failed.
    EXPECT_EQ(messageOf(st), "syslog tcp://127.0.0.1:1: connect 127.0.0.1:1: connection refused");
}
