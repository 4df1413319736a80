#include "siem/retry.hpp"

#include <algorithm>
#include <random>

#include "core/format.hpp"
#include "core/log.hpp"

namespace pemtic::siem {

using std::chrono::nanoseconds;

retryConfig normalizeRetry(retryConfig cfg) {
    cfg.MaxRetries = std::max<std::int64_t>(cfg.MaxRetries, 0);
    if (!(cfg.JitterFraction > 0)) cfg.JitterFraction = kDefaultJitterFraction;
    if (cfg.MaxBackoff <= nanoseconds::zero()) cfg.MaxBackoff = kDefaultMaxBackoff;
    if (cfg.BaseBackoff <= nanoseconds::zero()) cfg.BaseBackoff = kDefaultBaseBackoff;
    return cfg;
}

nanoseconds retryPause(nanoseconds backoff, const retryConfig& normalized, double r) {
    const double spread = static_cast<double>(backoff.count()) * (1 + normalized.JitterFraction * (2 * r - 1));
    // Compared as doubles first: a huge spread must not overflow the conversion.
    if (spread >= static_cast<double>(normalized.MaxBackoff.count())) return normalized.MaxBackoff;
    if (spread <= 0) return nanoseconds::zero();
    return nanoseconds(static_cast<std::int64_t>(spread));
}

namespace {

bool isRetriedStatus(int status) { return status == 408 || status == 429 || status >= 500; }

nanoseconds doubled(nanoseconds backoff, nanoseconds max) {
    return backoff > max / 2 ? max : std::min(backoff * 2, max);
}

}  // namespace

core::Status withRetry(const core::Context& ctx, const RetryAttempt& attempt, const retryConfig& cfg) {
    const retryConfig rc = normalizeRetry(cfg);
    std::mt19937_64 rng{std::random_device{}()};
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    nanoseconds backoff = rc.BaseBackoff;

    for (std::int64_t n = 0;; ++n) {
        if (auto alive = ctx.err(); !alive) return alive;
        auto response = attempt();
        const int status = response ? response->status : 0;
        if (response) {
            // A 3xx reaching this point is a redirect the client would not
            // follow (another origin): the event was not delivered.
            if (status >= 200 && status < 300) return {};
            if (!isRetriedStatus(status)) return core::fail(core::strformat("http %d", status));
        }
        if (n >= rc.MaxRetries) {
            if (!response) return core::fail(response.error());
            return core::fail(core::strformat("http %d", status));
        }
        const nanoseconds pause = retryPause(backoff, rc, uniform(rng));
        core::log::debug("siem retry",
                         {{"attempt", static_cast<long long>(n + 1)}, {"status", status}, {"backoff", pause}});
        if (auto slept = ctx.sleep(pause); !slept) return slept;
        backoff = doubled(backoff, rc.MaxBackoff);
    }
}

}  // namespace pemtic::siem
