#pragma once
// The sink settings as the command line gives them. Nothing here is checked
// or defaulted: validateSIEMConfig checks, NewSIEMSink applies the defaults.

#include <chrono>
#include <cstdint>
#include <string>

namespace pemtic::siem {

struct SIEMConfig {
    std::string Mode;
    std::int64_t MaxRetries = 0;
    std::chrono::nanoseconds BaseBackoff{0};
    std::chrono::nanoseconds MaxBackoff{0};
    std::chrono::nanoseconds Timeout{0};
    std::string TLSCAFile;
    std::string TLSCertFile;
    std::string TLSKeyFile;
    bool TLSInsecure = false;

    std::string SplunkURL;
    std::string SplunkToken;
    std::string SplunkIndex;
    std::string SplunkSource;
    std::string SplunkSourcetype;

    std::string SentinelWorkspace;
    std::string SentinelKey;
    std::string SentinelLogType;
    std::string SentinelTimeField;

    std::string DatadogAPIKey;
    std::string DatadogSite;

    std::string ElasticURL;
    std::string ElasticIndex;
    std::string ElasticUsername;
    std::string ElasticPassword;
    std::string ElasticAPIKey;

    std::string LokiURL;
    std::string LokiUsername;
    std::string LokiPassword;
    std::string LokiLabels;

    std::string WebhookURL;
    std::string WebhookHeaders;
};

}  // namespace pemtic::siem
