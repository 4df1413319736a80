#pragma once
// Turns the command-line choices and the API keys in the environment into a
// ready provider client.

#include <array>
#include <memory>
#include <string>
#include <string_view>

#include "core/error.hpp"
#include "providers/ai_client.hpp"

namespace pemtic::providers {

// What the command line says about the model to call.
struct ClientChoice {
    std::string provider{};
    std::string endpoint{};  // empty: the vendor's own
    std::string model{};     // empty: the vendor's default
    bool azure = false;      // send the key as api-key (openai_compat only)
    double temperature = 0;
    double topP = 0;
};

// Every provider name buildClientStrict accepts.
inline constexpr std::array<std::string_view, 4> kProviderNames = {"openai", "openai_compat", "anthropic", "gemini"};

// provider "openai" and "openai_compat" give an OpenAICompatClient,
// "anthropic" an AnthropicClient, "gemini" a GeminiClient (names compared
// exactly). Keys come from OPENAI_API_KEY, ANTHROPIC_API_KEY and
// GEMINI_API_KEY; an empty variable counts as missing. Every client gets its
// own HTTP client limited to 60 seconds per request. Errors name the missing
// key or endpoint, or read "unknown provider \"<name>\"".
core::Result<std::unique_ptr<AIClient>> buildClientStrict(const ClientChoice& choice);

}  // namespace pemtic::providers
