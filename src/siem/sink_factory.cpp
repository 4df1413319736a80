#include "siem/sink_factory.hpp"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "core/ascii.hpp"
#include "core/log.hpp"
#include "core/text.hpp"
#include "siem/http_post.hpp"
#include "siem/local_sinks.hpp"

namespace pemtic::siem {
namespace {

inline constexpr std::int64_t kDefaultMaxRetries = 5;

// Saturates rather than wrapping around for absurd values.
std::chrono::nanoseconds millis(std::int64_t ms) {
    constexpr std::int64_t limit = INT64_MAX / 1'000'000;
    if (ms > limit) return std::chrono::nanoseconds(INT64_MAX);
    if (ms < -limit) return std::chrono::nanoseconds(INT64_MIN);
    return std::chrono::milliseconds(ms);
}

retryConfig retrySettings(const SIEMConfig& cfg) {
    retryConfig retry;
    // Zero cannot switch retries off: it means "the default".
    retry.MaxRetries = cfg.MaxRetries > 0 ? cfg.MaxRetries : kDefaultMaxRetries;
    retry.BaseBackoff = cfg.BackoffMs != 0 ? millis(cfg.BackoffMs) : kDefaultBaseBackoff;
    retry.MaxBackoff = cfg.BackoffMaxMs != 0 ? millis(cfg.BackoffMaxMs) : kDefaultMaxBackoff;
    retry.JitterFraction = kDefaultJitterFraction;
    return retry;
}

// use(row) for the row named mode; nothing when no row has that name.
template <typename R, typename Use>
std::optional<R> onSinkRow(const SIEMConfig& cfg, std::string_view mode, Use&& use) {
    std::optional<R> result;
    forEachSink(cfg.Sinks, [&](const auto& row) {
        if (!result && row.kMode == mode) result = use(row);
    });
    return result;
}

std::string modeOf(const SIEMConfig& cfg) {
    std::string mode = core::lowerAscii(cfg.Mode);
    return mode.empty() ? std::string(NoneSinkSettings::kMode) : mode;
}

}  // namespace

core::Status validateSIEMConfig(const SIEMConfig& cfg) {
    const std::string mode = modeOf(cfg);
    auto status = onSinkRow<core::Status>(cfg, mode, [](const auto& row) { return row.validate(); });
    if (!status)
        return core::fail("unknown siem mode " + core::quote(core::toLower(cfg.Mode)) + " (valid: " + sinkModeList() +
                          ")");
    return *status;
}

core::Result<std::unique_ptr<SIEMSink>> NewSIEMSink(const SIEMConfig& cfg, std::ostream& out) {
    if (auto valid = validateSIEMConfig(cfg); !valid) return core::fail(valid.error());
    // Validated above, so the mode names a row.
    return *onSinkRow<SinkResult>(cfg, modeOf(cfg), [&]<typename Row>(const Row& row) -> SinkResult {
        SinkParts parts{out, nullptr, {}};
        if constexpr (Row::kNetwork) {
            auto client =
                newHTTPClient(cfg.TLSCAFile, cfg.TLSCertFile, cfg.TLSKeyFile, cfg.TLSInsecure, millis(cfg.TimeoutMs));
            if (!client) return core::fail(client.error());
            parts.client = std::move(*client);
            parts.retry = retrySettings(cfg);
        }
        auto built = row.build(parts);
        if (built && Row::kNetwork) core::log::info("siem sink initialized", {{"mode", cfg.Mode}});
        return built;
    });
}

}  // namespace pemtic::siem
