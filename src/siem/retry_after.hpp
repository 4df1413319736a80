#pragma once
// The Retry-After header of a 429 or 503 reply: a number of seconds, or an
// HTTP date (IMF-fixdate, "Sun, 06 Nov 1994 08:49:37 GMT").

#include <chrono>
#include <optional>
#include <string_view>

namespace pemtic::siem {

// The pause the header asks for, measured from now for a date (a date in the
// past asks for none); nullopt for an empty or unreadable header.
std::optional<std::chrono::nanoseconds> parseRetryAfter(
    std::string_view text, std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

}  // namespace pemtic::siem
