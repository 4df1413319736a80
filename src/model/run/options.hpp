#pragma once
// The option values the model workflow takes.

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "core/base/streams.hpp"
#include "core/report/report_style.hpp"
#include "core/report/summary_file.hpp"

namespace pemtic::model {

struct Options {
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
    std::int64_t timeout = 0;  // seconds for every provider call of the run (and for MCP mode)
    bool demo = false, json = false;
    std::string checkpoint, promptfile, promptset;
    bool trainonly = false;
    bool verifystdin = false;            // with loadfp: verification interactions from standard input
    std::string fleet;                   // a directory of fingerprints to verify, each against its own endpoint
    std::int64_t fleetParallel = 2;      // fingerprints verified at once
    bool listmodels = false;             // print the models the provider offers and end
    std::int64_t retryMaxWaitMs = 0;     // longest pause a provider's Retry-After gets
    std::int64_t maxtokens = 0;          // output-token limit of each provider request
    std::string reasoning;               // none|minimal|low|medium|high|default
    std::string openaiAPI;               // chat|responses
    std::int64_t maxFailedPercent = 10;  // prompts that may end without an answer
    std::int64_t maxReplyMB = 16;        // largest successful provider reply read
    std::int64_t lengthRetryTokens = 0;  // output limit of the one retry after a cut-off answer; 0: none
    std::string identify;                // a directory of fingerprints to compare the verified answers with
    // The settings the loaded fingerprint's training sent, so a verification
    // sends the same ones (set when a fingerprint is loaded).
    std::vector<std::string> trainedSettings;
    bool followSymlinks = false;  // saves write through a symbolic link instead of refusing it
    core::SummaryTarget summary;  // where the run's Markdown summary is appended (-summary)
    core::ReportStyle style;      // colour and table width of the text reports (-color)
    std::string html;             // where the report also goes as an HTML page; empty: nowhere

    // Names of the options that appeared on the command line.
    std::set<std::string, std::less<>> given;
};

using core::Streams;

}  // namespace pemtic::model
