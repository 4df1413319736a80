#pragma once
// Delivery retries shared by every network sink: transport errors, 408, 429
// and 5xx are retried after a jittered, exponentially growing pause; every
// other refusal fails at once.

#include <chrono>
#include <cstdint>
#include <functional>

#include "core/context.hpp"
#include "core/error.hpp"
#include "core/http.hpp"

namespace pemtic::siem {

struct retryConfig {
    std::int64_t MaxRetries = 0;              // retries after the first attempt
    std::chrono::nanoseconds BaseBackoff{0};  // pause before the first retry, before spread
    std::chrono::nanoseconds MaxBackoff{0};   // upper bound of every pause
    double JitterFraction = 0;                // relative random spread of each pause
};

inline constexpr std::chrono::nanoseconds kDefaultBaseBackoff = std::chrono::milliseconds(200);
inline constexpr std::chrono::nanoseconds kDefaultMaxBackoff = std::chrono::seconds(5);
inline constexpr double kDefaultJitterFraction = 0.2;

// The settings withRetry works with: no negative retry count, and defaults
// for a spread, base or maximum that is not above zero.
retryConfig normalizeRetry(retryConfig cfg);

// The pause before a retry: backoff spread by the jitter with r in [0, 1),
// truncated to whole nanoseconds and capped at the maximum.
std::chrono::nanoseconds retryPause(std::chrono::nanoseconds backoff, const retryConfig& normalized, double r);

// One attempt: a response of any status, or a transport error.
using RetryAttempt = std::function<core::Result<core::HttpResponse>()>;

// Runs attempt until it succeeds (a 2xx status), is refused for good, or
// MaxRetries + 1 attempts were made. Errors: the context's own error when it
// ends (also during a pause), "http %d" for a refusing status (any other
// status below 500 except 408 and 429, an unfollowed redirect included), and
// the last transport error unchanged.
core::Status withRetry(const core::Context& ctx, const RetryAttempt& attempt, const retryConfig& cfg);

}  // namespace pemtic::siem
