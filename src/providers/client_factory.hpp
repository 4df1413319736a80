#pragma once
// Turns the command-line choices and the API keys in the environment into a
// ready provider client.

#include <memory>
#include <string_view>

#include "core/error.hpp"
#include "providers/ai_client.hpp"

namespace pemtic::providers {

// provider "openai" and "openai_compat" give an OpenAICompatClient,
// "anthropic" an AnthropicClient, "gemini" a GeminiClient (names compared
// exactly). Keys come from OPENAI_API_KEY, ANTHROPIC_API_KEY and
// GEMINI_API_KEY; an empty variable counts as missing. Every client gets its
// own HTTP client limited to 60 seconds per request. Errors name the missing
// key or endpoint, or read "unknown provider \"<name>\"".
core::Result<std::unique_ptr<AIClient>> buildClientStrict(std::string_view provider, std::string_view endpoint,
                                                          std::string_view model, bool azure, double temperature,
                                                          double topP);

}  // namespace pemtic::providers
