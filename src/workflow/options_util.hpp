#pragma once

#include <algorithm>
#include <climits>

#include "workflow/options.hpp"

namespace pemtic::workflow {

// The worker option as the probe runner takes it (it clamps to 1..8 itself).
inline int workerCount(const Options& opt) {
    return static_cast<int>(std::clamp<std::int64_t>(opt.workers, INT_MIN, INT_MAX));
}

// A prompt count option as an int; larger values cannot be served anyway.
inline int promptCount(std::int64_t n) { return static_cast<int>(std::clamp<std::int64_t>(n, INT_MIN, INT_MAX)); }

}  // namespace pemtic::workflow
