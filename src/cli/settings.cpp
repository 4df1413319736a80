#include "cli/settings.hpp"

#include <chrono>
#include <cmath>

#include "core/log.hpp"
#include "core/text.hpp"
#include "probe/prompt_sets.hpp"

namespace pemtic::cli {
namespace {

std::chrono::nanoseconds millis(std::int64_t ms) {
    // Saturate rather than wrap around for absurd values.
    constexpr std::int64_t limit = INT64_MAX / 1'000'000;
    if (ms > limit) return std::chrono::nanoseconds(INT64_MAX);
    if (ms < -limit) return std::chrono::nanoseconds(INT64_MIN);
    return std::chrono::milliseconds(ms);
}

double clampThreshold(double t) {
    if (t < 0) return 0;
    if (t > 1) return 1;
    return t;  // NaN passes unchanged
}

}  // namespace

siem::SIEMConfig siemConfigFrom(const Options& o) {
    siem::SIEMConfig c;
    c.Mode = o.siem;
    c.MaxRetries = o.siemRetries;
    c.BaseBackoff = millis(o.siemBackoffMs);
    c.MaxBackoff = millis(o.siemBackoffMaxMs);
    c.Timeout = millis(o.siemTimeoutMs);
    c.TLSCAFile = o.siemTlsCa;
    c.TLSCertFile = o.siemTlsCert;
    c.TLSKeyFile = o.siemTlsKey;
    c.TLSInsecure = o.siemTlsInsecure;
    c.SplunkURL = o.splunkUrl;
    c.SplunkToken = o.splunkToken;
    c.SplunkIndex = o.splunkIndex;
    c.SplunkSource = o.splunkSource;
    c.SplunkSourcetype = o.splunkSourcetype;
    c.SentinelWorkspace = o.sentinelWorkspace;
    c.SentinelKey = o.sentinelKey;
    c.SentinelLogType = o.sentinelLogType;
    c.SentinelTimeField = o.sentinelTimeField;
    c.DatadogAPIKey = o.datadogApiKey;
    c.DatadogSite = o.datadogSite;
    c.ElasticURL = o.elasticUrl;
    c.ElasticIndex = o.elasticIndex;
    c.ElasticUsername = o.elasticUsername;
    c.ElasticPassword = o.elasticPassword;
    c.ElasticAPIKey = o.elasticApiKey;
    c.LokiURL = o.lokiUrl;
    c.LokiUsername = o.lokiUsername;
    c.LokiPassword = o.lokiPassword;
    c.LokiLabels = o.lokiLabels;
    c.WebhookURL = o.webhookUrl;
    c.WebhookHeaders = o.webhookHeaders;
    return c;
}

verification::VerifierSettings verifierSettingsFrom(const Options& o) {
    double w[4] = {o.wBehavioral, o.wPattern, o.wStyle, o.wNgram};
    double sum = 0;
    for (double& x : w) {
        if (x < 0) x = 0;
        sum += x;
    }
    if (sum > 0) {
        for (double& x : w) x /= sum;
    } else {
        for (double& x : w) x = 0.25;
        core::log::warn("all verification weights were zero, using equal weights");
    }
    verification::VerifierSettings s;
    s.BehavioralWeight = w[0];
    s.PatternWeight = w[1];
    s.StyleWeight = w[2];
    s.NgramWeight = w[3];
    s.BehavioralThreshold = clampThreshold(o.tBehavioral);
    s.PatternThreshold = clampThreshold(o.tPattern);
    s.StyleThreshold = clampThreshold(o.tStyle);
    s.NgramThreshold = clampThreshold(o.tNgram);
    s.OverallThreshold = clampThreshold(o.tOverall);
    return s;
}

std::string promptSetError(const std::string& name) {
    if (probe::findPromptSet(name) != nullptr) return {};
    std::string valid;
    for (const auto& set : probe::industryPromptSets()) {
        if (!valid.empty()) valid += ", ";
        valid += set.name;
    }
    return "error: unknown -promptset " + core::quote(name) + " (valid: " + valid + ")\n";
}

}  // namespace pemtic::cli
