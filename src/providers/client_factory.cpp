#include "providers/client_factory.hpp"

#include <cstdlib>
#include <string>

#include "core/http.hpp"
#include "core/text.hpp"
#include "providers/anthropic_client.hpp"
#include "providers/gemini_client.hpp"
#include "providers/local_endpoint.hpp"
#include "providers/openai_compat_client.hpp"
#include "providers/vendor_endpoints.hpp"

namespace pemtic::providers {
namespace {

std::string envKey(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

core::Result<std::shared_ptr<core::HttpClient>> newProviderHttpClient() {
    core::HttpClientOptions options;
    options.timeout = kProviderRequestTimeout;
    return core::HttpClient::create(options);
}

core::Result<std::unique_ptr<AIClient>> openAICompat(std::string endpoint, std::string key, std::string_view model,
                                                     bool azure, double temperature, double topP,
                                                     bool completionTokens) {
    auto http = newProviderHttpClient();
    if (!http) return core::fail(http.error());
    return std::make_unique<OpenAICompatClient>(OpenAICompatFields{
        .BaseURL = std::move(endpoint),
        .APIKey = std::move(key),
        .Model = std::string(model),
        .Azure = azure,
        .HTTP = std::move(*http),
        .ExtraHdrs = {},
        .Temperature = temperature,
        .TopP = topP,
        .CompletionTokens = completionTokens,
    });
}

template <typename Client>
core::Result<std::unique_ptr<AIClient>> vendorClient(std::string key, std::string model, double temperature,
                                                     double topP) {
    auto http = newProviderHttpClient();
    if (!http) return core::fail(http.error());
    return std::make_unique<Client>(VendorClientFields{
        .APIKey = std::move(key),
        .Model = std::move(model),
        .HTTP = std::move(*http),
        .Temperature = temperature,
        .TopP = topP,
    });
}

}  // namespace

core::Result<std::unique_ptr<AIClient>> buildClientStrict(const ClientChoice& choice) {
    const auto& [provider, endpoint, model, azure, temperature, topP] = choice;
    if (provider == "openai") {
        std::string key = envKey("OPENAI_API_KEY");
        if (key.empty()) return core::fail("OPENAI_API_KEY is required for provider=openai");
        std::string url = endpoint.empty() ? std::string(kOpenAIChatCompletionsURL) : std::string(endpoint);
        // OpenAI itself always takes a bearer token, whatever the azure switch says.
        return openAICompat(std::move(url), std::move(key), model, false, temperature, topP, true);
    }
    if (provider == "openai_compat") {
        if (endpoint.empty()) return core::fail("provider=openai_compat requires -endpoint (e.g., Azure/Ollama/vLLM)");
        std::string key = envKey("OPENAI_API_KEY");
        if (azure && key.empty()) return core::fail("OPENAI_API_KEY (Azure api-key) is required when -azure is set");
        if (!azure && key.empty() && !isLocalEndpoint(endpoint))
            return core::fail("OPENAI_API_KEY is required for non-local openai_compat endpoints");
        return openAICompat(std::string(endpoint), std::move(key), model, azure, temperature, topP, false);
    }
    if (provider == "anthropic") {
        std::string key = envKey("ANTHROPIC_API_KEY");
        if (key.empty()) return core::fail("ANTHROPIC_API_KEY is required");
        std::string name = std::string(model.empty() ? kAnthropicDefaultModel : model);
        return vendorClient<AnthropicClient>(std::move(key), std::move(name), temperature, topP);
    }
    if (provider == "gemini") {
        std::string key = envKey("GEMINI_API_KEY");
        if (key.empty()) return core::fail("GEMINI_API_KEY is required");
        std::string name = std::string(model.empty() ? kGeminiDefaultModel : model);
        return vendorClient<GeminiClient>(std::move(key), std::move(name), temperature, topP);
    }
    return core::fail("unknown provider " + core::quote(provider));
}

}  // namespace pemtic::providers
