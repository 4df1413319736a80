#include "cli/options.hpp"

#include "siem/datadog_sink.hpp"

namespace pemtic::cli {

OptionTable::OptionTable(core::FlagSet& flags) : flags_(flags) {
    auto text = [&](const char* name, const char* def, const char* help, std::string Options::*field) {
        const std::string& v = flags_.addString(name, def, help);
        bindings_.push_back([&v, field](Options& o) { o.*field = v; });
    };
    auto integer = [&](const char* name, std::int64_t def, const char* help, std::int64_t Options::*field) {
        const std::int64_t& v = flags_.addInt(name, def, help);
        bindings_.push_back([&v, field](Options& o) { o.*field = v; });
    };
    auto real = [&](const char* name, double def, const char* help, double Options::*field) {
        const double& v = flags_.addFloat(name, def, help);
        bindings_.push_back([&v, field](Options& o) { o.*field = v; });
    };
    auto boolean = [&](const char* name, bool def, const char* help, bool Options::*field) {
        const bool& v = flags_.addBool(name, def, help);
        bindings_.push_back([&v, field](Options& o) { o.*field = v; });
    };

    text("siem", "stdout", "SIEM mode: none|stdout|splunk|sentinel|datadog|elastic|loki|webhook", &Options::siem);
    integer("siem.timeout-ms", 15000, "HTTP timeout for SIEM requests in milliseconds", &Options::siemTimeoutMs);
    integer("siem.retries", 5, "Max retries for SIEM shipping", &Options::siemRetries);
    integer("siem.backoff-ms", 200, "Base backoff in milliseconds", &Options::siemBackoffMs);
    integer("siem.backoff-max-ms", 5000, "Max backoff in milliseconds", &Options::siemBackoffMaxMs);
    text("siem.tls.ca", "", "Path to CA bundle (PEM). If empty, system roots are used", &Options::siemTlsCa);
    text("siem.tls.cert", "", "Path to client certificate (PEM) for mTLS", &Options::siemTlsCert);
    text("siem.tls.key", "", "Path to client private key (PEM) for mTLS", &Options::siemTlsKey);
    boolean("siem.tls.insecure", false, "Skip TLS verification (NOT recommended)", &Options::siemTlsInsecure);
    text("splunk.url", "", "Splunk HEC base URL (e.g., https://splunk.example.com:8088)", &Options::splunkUrl);
    text("splunk.token", "", "Splunk HEC token", &Options::splunkToken);
    text("splunk.index", "", "Splunk index (optional)", &Options::splunkIndex);
    text("splunk.source", "ai-trelk", "Splunk source", &Options::splunkSource);
    text("splunk.sourcetype", "json", "Splunk sourcetype", &Options::splunkSourcetype);
    text("sentinel.workspace", "", "Azure Sentinel (Log Analytics) workspace ID", &Options::sentinelWorkspace);
    text("sentinel.key", "", "Azure Sentinel shared key (base64)", &Options::sentinelKey);
    text("sentinel.logtype", "AITRELKVerifications", "Azure Log Type (letters only, <=100 chars)",
         &Options::sentinelLogType);
    text("sentinel.timefield", "EventUTC", "time-generated-field header", &Options::sentinelTimeField);
    text("datadog.api-key", "", "Datadog API key", &Options::datadogApiKey);
    text("datadog.site", siem::kDefaultDatadogSite, "Datadog site (datadoghq.com, datadoghq.eu, us3.datadoghq.com)",
         &Options::datadogSite);
    text("elastic.url", "", "Elasticsearch/OpenSearch base URL (e.g., https://es.example.com:9200)",
         &Options::elasticUrl);
    text("elastic.index", "ai-trelk-verifications", "Elasticsearch index name", &Options::elasticIndex);
    text("elastic.username", "", "Elasticsearch basic auth username", &Options::elasticUsername);
    text("elastic.password", "", "Elasticsearch basic auth password", &Options::elasticPassword);
    text("elastic.api-key", "", "Elasticsearch API key (alternative to basic auth)", &Options::elasticApiKey);
    text("loki.url", "", "Grafana Loki push URL (e.g., http://loki.example.com:3100/loki/api/v1/push)",
         &Options::lokiUrl);
    text("loki.username", "", "Grafana Loki/Cloud basic auth username", &Options::lokiUsername);
    text("loki.password", "", "Grafana Loki/Cloud basic auth password or token", &Options::lokiPassword);
    text("loki.labels", "app=ai-trelk", "Comma-separated Loki stream labels (key=value,...)", &Options::lokiLabels);
    text("webhook.url", "", "Webhook URL for generic SIEM sink", &Options::webhookUrl);
    text("webhook.headers", "", "Comma-separated webhook headers (Key:Value,...)", &Options::webhookHeaders);

    text("loadfp", "", "Load a fingerprint JSON file", &Options::loadfp);
    text("savefp", "", "Save the trained fingerprint to this file", &Options::savefp);
    boolean("verify", false, "With -loadfp, read interactions from stdin (JSONL) and verify", &Options::verify);
    text("provider", "", "Provider: openai|openai_compat|anthropic|gemini", &Options::provider);
    text("endpoint", "", "OpenAI-compatible chat completions endpoint (incl. Azure/Ollama/vLLM)", &Options::endpoint);
    text("model", "", "Model/deployment name to call", &Options::model);
    integer("probe", 0, "If >0, call provider N times to build live interactions", &Options::probe);
    boolean("azure", false, "Use Azure header (api-key) for OpenAI-compatible endpoint", &Options::azure);
    integer("analysegenome", 60,
            "Analyse model genome: probe provider N times to build a training fingerprint (min 50, default 60)",
            &Options::analysegenome);
    boolean("trainstdin", false, "Build training fingerprint from stdin JSONL (one AIInteraction per line)",
            &Options::trainstdin);
    text("modelid", "", "Model ID to store inside the fingerprint (defaults to -model)", &Options::modelid);
    real("temp", 0.2, "Sampling temperature for provider calls (0..1)", &Options::temp);
    real("topp", 1.0, "Nucleus sampling top_p for provider calls (0..1)", &Options::topp);
    integer("minverify", 20, "Minimum verification samples required", &Options::minverify);
    integer("workers", 3, "Number of concurrent probe workers (1-8)", &Options::workers);
    integer("timeout", 300, "Global timeout in seconds for all provider calls (default 300)", &Options::timeout);
    boolean("demo", false, "ALLOW synthetic demo data (training/verification). Omit for real-only mode.",
            &Options::demo);
    boolean("json", false, "Output verification results as JSON instead of human-readable text", &Options::json);
    boolean("version", false, "Print version and exit", &Options::version);
    text("diff1", "", "First fingerprint file for -diff comparison", &Options::diff1);
    text("diff2", "", "Second fingerprint file for -diff comparison", &Options::diff2);
    real("w.behavioral", 0.32, "Verification weight for behavioral match (0..1)", &Options::wBehavioral);
    real("w.pattern", 0.25, "Verification weight for pattern match (0..1)", &Options::wPattern);
    real("w.style", 0.18, "Verification weight for style match (0..1)", &Options::wStyle);
    real("w.ngram", 0.25, "Verification weight for n-gram match (0..1)", &Options::wNgram);
    text("checkpoint", "", "JSONL checkpoint file for resumable probing (saves progress on interrupt)",
         &Options::checkpoint);
    text("promptfile", "", "Load custom prompts from a text file (one prompt per line)", &Options::promptfile);
    text("promptset", "general",
         "Industry-specific prompt set (general|medical|finance|energy|legal|cybersecurity|education|retail)",
         &Options::promptset);
    boolean("trainonly", false, "Train/save fingerprint and exit without verification", &Options::trainonly);
    real("t.behavioral", 0.85, "Verification threshold for behavioral match (0..1)", &Options::tBehavioral);
    real("t.pattern", 0.8, "Verification threshold for pattern match (0..1)", &Options::tPattern);
    real("t.style", 0.75, "Verification threshold for style match (0..1)", &Options::tStyle);
    real("t.ngram", 0.78, "Verification threshold for n-gram match (0..1)", &Options::tNgram);
    real("t.overall", 0.8, "Verification threshold for overall match (0..1)", &Options::tOverall);

    text("mcpprobe", "", "MCP server endpoint URL to probe (e.g., http://localhost:3000/mcp)", &Options::mcpprobe);
    text("mcpsave", "", "Save MCP fingerprint to this file", &Options::mcpsave);
    text("mcpload", "", "Load a previously saved MCP fingerprint from file", &Options::mcpload);
    boolean("mcpverify", false, "Verify a live MCP server against a loaded MCP fingerprint (-mcpload + -mcpprobe)",
            &Options::mcpverify);
    boolean("mcpjson", false, "Output MCP results as JSON", &Options::mcpjson);
}

Options OptionTable::collect() const {
    Options o;
    for (const auto& copy : bindings_) copy(o);
    o.given = flags_.given();
    return o;
}

}  // namespace pemtic::cli

namespace pemtic::cli {
const char* versionText() { return PEMTIC_VERSION; }
}  // namespace pemtic::cli
