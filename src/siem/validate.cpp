#include "siem/validate.hpp"

#include "core/crypto.hpp"
#include "core/text.hpp"
#include "core/url.hpp"

namespace pemtic::siem {

core::Status validateURL(std::string_view text) {
    auto url = core::parseUrl(text);
    if (!url) return core::fail(url.error());
    if (url->scheme != "http" && url->scheme != "https")
        return core::fail("scheme must be http or https, got " + core::quote(url->scheme));
    if (url->host.empty()) return core::fail("must include host (e.g. https://siem.example.com:8088/path)");
    return {};
}

namespace {

core::Status checkURL(std::string_view url, std::string_view prefix) {
    if (auto st = validateURL(url); !st) return core::failWrapped(prefix, st.error());
    return {};
}

}  // namespace

core::Status validateSIEMConfig(const SIEMConfig& cfg) {
    const std::string mode = core::toLower(cfg.Mode);
    if (mode.empty() || mode == "none" || mode == "stdout") return {};
    if (mode == "splunk") {
        if (cfg.SplunkURL.empty() || cfg.SplunkToken.empty())
            return core::fail("splunk requires -splunk.url and -splunk.token");
        return checkURL(cfg.SplunkURL, "invalid splunk url");
    }
    if (mode == "sentinel") {
        if (cfg.SentinelWorkspace.empty() || cfg.SentinelKey.empty() || cfg.SentinelLogType.empty())
            return core::fail("sentinel requires -sentinel.workspace, -sentinel.key, and -sentinel.logtype");
        // The decoder's message names only the offset, never the key itself.
        if (auto key = core::base64Decode(cfg.SentinelKey); !key)
            return core::failWrapped("invalid sentinel key (not valid base64)", key.error());
        return {};
    }
    if (mode == "datadog") {
        if (cfg.DatadogAPIKey.empty()) return core::fail("datadog requires -datadog.api-key");
        return {};
    }
    if (mode == "elastic") {
        if (cfg.ElasticURL.empty()) return core::fail("elastic requires -elastic.url");
        return checkURL(cfg.ElasticURL, "invalid elastic url");
    }
    if (mode == "loki") {
        if (cfg.LokiURL.empty()) return core::fail("loki requires -loki.url");
        return checkURL(cfg.LokiURL, "invalid loki url");
    }
    if (mode == "webhook") {
        if (cfg.WebhookURL.empty()) return core::fail("webhook requires -webhook.url");
        return checkURL(cfg.WebhookURL, "invalid webhook url");
    }
    return core::fail("unknown siem mode " + core::quote(mode) +
                      " (valid: none|stdout|splunk|sentinel|datadog|elastic|loki|webhook)");
}

}  // namespace pemtic::siem
