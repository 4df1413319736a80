#pragma once
// The one operation every model provider offers: a prompt in, the model's
// answer out.

#include <string>
#include <string_view>

#include "core/context.hpp"
#include "core/error.hpp"

namespace pemtic::providers {

class AIClient {
public:
    virtual ~AIClient() = default;

    // One single-turn request; the context bounds and can cancel it.
    // Implementations keep no mutable state, so the probe runner's workers
    // call one shared instance at the same time.
    virtual core::Result<std::string> Generate(const core::Context& ctx, std::string_view prompt) const = 0;

protected:
    AIClient() = default;
    AIClient(const AIClient&) = default;
    AIClient& operator=(const AIClient&) = default;
};

}  // namespace pemtic::providers
