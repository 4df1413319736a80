#pragma once
// The vendors' API locations, kept in one place. The clients take the base as
// a constructor argument so they can be pointed elsewhere (tests use servers
// on 127.0.0.1); the tool itself always uses these.

#include <chrono>
#include <string_view>

namespace pemtic::providers {

inline constexpr std::string_view kOpenAIChatCompletionsURL = "https://api.openai.com/v1/chat/completions";
inline constexpr std::string_view kAnthropicAPIBase = "https://api.anthropic.com";
inline constexpr std::string_view kGeminiAPIBase = "https://generativelanguage.googleapis.com";

// The models used when -model is not given, as the vendors served them in
// December 2026. Claude Haiku 4.5 is the current Claude model that still
// takes a temperature (the 5.x models refuse any sampling setting but the
// default), so the default -temp works with it as it is.
inline constexpr std::string_view kAnthropicDefaultModel = "claude-haiku-4-5";
inline constexpr std::string_view kGeminiDefaultModel = "gemini-3.8-flash";

// Output-token limit of every request.
inline constexpr int kMaxOutputTokens = 1024;

// Limit of one provider request as a whole (connection, redirects, body).
inline constexpr std::chrono::seconds kProviderRequestTimeout{60};

}  // namespace pemtic::providers
