#pragma once
// The option values handed to the model workflow, and the process streams.

#include <cstdint>
#include <iosfwd>
#include <set>
#include <string>

namespace pemtic::workflow {

struct Options {
    // SIEM
    std::string siem;
    std::int64_t siemTimeoutMs = 0;
    std::int64_t siemRetries = 0;
    std::int64_t siemBackoffMs = 0;
    std::int64_t siemBackoffMaxMs = 0;
    std::string siemTlsCa, siemTlsCert, siemTlsKey;
    bool siemTlsInsecure = false;
    std::string splunkUrl, splunkToken, splunkIndex, splunkSource, splunkSourcetype;
    std::string sentinelWorkspace, sentinelKey, sentinelLogType, sentinelTimeField;
    std::string datadogApiKey, datadogSite;
    std::string elasticUrl, elasticIndex, elasticUsername, elasticPassword, elasticApiKey;
    std::string lokiUrl, lokiUsername, lokiPassword, lokiLabels;
    std::string webhookUrl, webhookHeaders;

    // Model workflow
    std::string loadfp, savefp;
    bool verify = false;
    std::string provider, endpoint, model;
    std::int64_t probe = 0;
    bool azure = false;
    std::int64_t analysegenome = 0;
    bool trainstdin = false;
    std::string modelid;
    double temp = 0, topp = 0;
    std::int64_t minverify = 0;
    std::int64_t workers = 0;
    std::int64_t timeout = 0;
    bool demo = false, json = false, version = false;
    std::string diff1, diff2;
    double wBehavioral = 0, wPattern = 0, wStyle = 0, wNgram = 0;
    std::string checkpoint, promptfile, promptset;
    bool trainonly = false;
    double tBehavioral = 0, tPattern = 0, tStyle = 0, tNgram = 0, tOverall = 0;

    // MCP
    std::string mcpprobe, mcpsave, mcpload;
    bool mcpverify = false, mcpjson = false;

    // Names of the options that appeared on the command line.
    std::set<std::string, std::less<>> given;
};

struct Streams {
    std::istream& in;
    std::ostream& out;  // results only
    std::ostream& err;  // diagnostics
};

}  // namespace pemtic::workflow
