#pragma once
// Syslog (RFC 5424) for SIEMs and log relays that take it: TCP with
// octet-counting framing, TLS, or UDP. Each event is one message; one over
// -syslog.max-bytes is refused, never split or cut.

#include <cstdint>
#include <string>

#include "siem/network_sink.hpp"
#include "siem/sink_kind.hpp"
#include "siem/syslog_message.hpp"
#include "siem/syslog_transport.hpp"

namespace pemtic::siem {

inline constexpr std::int64_t kSyslogMaxBytesStream = 8192;
inline constexpr std::int64_t kSyslogMaxBytesDatagram = 2048;

class SyslogSink final : public SIEMSink {
public:
    SyslogSink(SyslogAddress address, SyslogOrigin origin, std::size_t maxBytes, SslCtxPtr tls, bool verifyPeer,
               RetryConfig retry, std::chrono::nanoseconds timeout);

    core::Status Close() override { return {}; }
    core::Status Emit(const core::Context& ctx, const Event& event) override;
    // All messages over one connection (one datagram each over UDP).
    core::Status EmitBatch(const core::Context& ctx, EventBatch events) override;

private:
    core::Status deliver(const core::Context& ctx, const std::string& payload);

    SyslogAddress address_;
    SyslogOrigin origin_;
    std::size_t maxBytes_;
    SslCtxPtr tls_;
    bool verifyPeer_;
    RetryConfig retry_;
    std::chrono::nanoseconds timeout_;
};

// The -syslog.* options.
struct SyslogSettings {
    static constexpr std::string_view kMode = "syslog";
    static constexpr bool kNetwork = true;
    std::string Addr;
    std::string Facility;
    std::string AppName;
    std::int64_t MaxBytes = 0;

    void declareOptions(core::FlagSet& flags);
    [[nodiscard]] core::Status validate() const;
    [[nodiscard]] SinkResult build(const SinkParts& parts) const;
};

}  // namespace pemtic::siem
