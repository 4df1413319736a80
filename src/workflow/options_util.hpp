#pragma once

#include <algorithm>
#include <climits>

#include "providers/client_factory.hpp"
#include "workflow/options.hpp"

namespace pemtic::workflow {

// The worker option as the probe runner takes it (it clamps to 1..8 itself).
inline int workerCount(const Options& opt) {
    return static_cast<int>(std::clamp<std::int64_t>(opt.workers, INT_MIN, INT_MAX));
}

// A prompt count option as an int; larger values cannot be served anyway.
inline int promptCount(std::int64_t n) { return static_cast<int>(std::clamp<std::int64_t>(n, INT_MIN, INT_MAX)); }

// The model the command line names, as the provider factory takes it.
inline providers::ClientChoice clientChoice(const Options& opt) {
    return {.provider = opt.provider,
            .endpoint = opt.endpoint,
            .model = opt.model,
            .azure = opt.azure,
            .temperature = opt.temp,
            .topP = opt.topp};
}

}  // namespace pemtic::workflow
