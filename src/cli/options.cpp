#include "cli/options.hpp"

#include <cmath>
#include <cstdlib>
#include <vector>

#include "core/text/format.hpp"
#include "core/text/text.hpp"
#include "mcp/run/server_connection.hpp"
#include "mcp/verify/verifier.hpp"
#include "mcp/wire/revisions.hpp"
#include "model/probe/prompt_sets.hpp"
#include "model/providers/provider_table.hpp"
#include "model/providers/reasoning.hpp"
#include "siem/siem_options.hpp"

namespace pemtic::cli {
namespace {

void declareModelOptions(core::FlagSet& flags, model::Options& o) {
    flags.setGroup("model");
    flags.bind(o.loadfp, "loadfp", "", "Load a fingerprint JSON file");
    flags.bind(o.savefp, "savefp", "", "Save the trained fingerprint to this file");
    flags.bind(o.verify, "verify", false,
               "Accepted for compatibility; has no effect (a loaded fingerprint is always verified; see -verifystdin)");
    flags.bind(o.verifystdin, "verifystdin", false,
               "With -loadfp, read the verification interactions from stdin (JSONL) instead of probing the provider");
    flags.bind(o.provider, "provider", "", "Provider: " + providers::providerNames("|"));
    flags.bind(o.endpoint, "endpoint", "",
               "OpenAI-compatible chat completions endpoint (incl. Azure/Ollama/vLLM), or the Responses endpoint with "
               "-openai.api responses");
    flags.bind(o.model, "model", "", "Model/deployment name to call");
    flags.bind(o.probe, "probe", 0, "If >0, call provider N times to build live interactions");
    flags.bind(o.azure, "azure", false,
               "Azure OpenAI: send the key as the api-key header (-provider openai or openai_compat; -endpoint is the "
               "deployment URL or the /openai/v1/ one)");
    flags.bind(o.analysegenome, "analysegenome", 60,
               "Analyse model genome: probe provider N times to build a training fingerprint (at least 50)");
    flags.bind(o.trainstdin, "trainstdin", false,
               "Build training fingerprint from stdin JSONL (one AIInteraction per line)");
    flags.bind(o.modelid, "modelid", "", "Model ID to store inside the fingerprint (defaults to -model)");
    flags.bind(o.temp, "temp", 0.2, "Sampling temperature for provider calls (0..1)");
    flags.bind(o.topp, "topp", 1.0, "Nucleus sampling top_p for provider calls (0..1)");
    flags.bind(o.maxtokens, "maxtokens", 1024,
               "Output-token limit of each provider request (16-1048576); a thinking budget comes on top");
    flags.bind(o.reasoning, "reasoning", "default",
               "Reasoning effort of reasoning models: " + std::string(providers::kReasoningChoices) +
                   " (each provider's own control; default sends none)");
    flags.bind(o.openaiAPI, "openai.api", "chat",
               "API of -provider openai and openai_compat: chat|responses (the Responses API, for the models that "
               "speak only it)");
    flags.bind(o.minverify, "minverify", 20, "Accepted for compatibility; has no effect");
    flags.bind(o.workers, "workers", 3, "Number of concurrent probe workers (1-8)");
    flags.setGroup("general");
    flags.bind(o.timeout, "timeout", 300,
               "Seconds the run's provider calls may take in all (in -fleet each fingerprint's, in the MCP modes each "
               "server's)");
    flags.setGroup("model");
    flags.bind(o.demo, "demo", false, "ALLOW synthetic demo data (training/verification). Omit for real-only mode.");
    flags.setGroup("general");
    flags.bind(o.json, "json", false,
               "Print the report as one JSON document instead of text (the model workflow, -listmodels, the MCP "
               "modes as -mcpjson, -version); -fleet, -diff1 and -siem.flush have no JSON form and refuse it");
    flags.setGroup("model");
    flags.bind(o.checkpoint, "checkpoint", "",
               "JSONL checkpoint file for resumable probing (saves progress on interrupt)");
    flags.bind(o.promptfile, "promptfile", "", "Load custom prompts from a text file (one prompt per line)");
    flags.bind(o.promptset, "promptset", "general",
               "Industry-specific prompt set (general|medical|finance|energy|legal|cybersecurity|education|retail)");
    flags.bind(o.trainonly, "trainonly", false, "Train/save fingerprint and exit without verification");
    flags.setGroup("fleet");
    flags.bind(o.fleet, "fleet", "",
               "Verify every model fingerprint file (*.json) in this directory against its own stored provider, "
               "model and endpoint; prints a summary, one event per fingerprint");
    flags.bind(o.fleetParallel, "fleet.parallel", 2, "Fingerprints verified at once in a -fleet run (1-8)");
    flags.setGroup("listmodels");
    flags.bind(o.listmodels, "listmodels", false, "List the models the provider offers to your key, then exit");
    flags.setGroup("model");
    flags.bind(o.retryMaxWaitMs, "probe.retry-max-wait-ms", 60000,
               "Longest pause in milliseconds when a provider asks to retry later (Retry-After)");
    flags.bind(o.maxFailedPercent, "probe.max-failed", 10,
               "Percentage of the prompts (0-100) that may end without an answer (empty, refused, blocked, cut off) "
               "before the run fails");
    flags.bind(o.maxReplyMB, "probe.max-reply-mb", 16, "Largest provider reply read, in MiB (1-4096)");
    flags.bind(o.lengthRetryTokens, "probe.length-retry-tokens", 0,
               "When above 0, a prompt whose answer ran out of room before any text is asked once more with this "
               "output-token limit (0-1048576)");
}

// -w.<aspect> and -t.<aspect> for every aspect of the model verifier, and -t.overall.
void declareVerifierOptions(core::FlagSet& flags, verification::VerifierSettings& s) {
    using verification::kModelAspects;
    flags.setGroup("verdict");
    for (std::size_t i = 0; i < kModelAspects.size(); ++i) {
        const auto& aspect = kModelAspects[i];
        const std::string suffix(aspect.optionSuffix);
        const std::string what = core::toLower(aspect.label);
        flags.bind(s.Weights[i], "w." + suffix, aspect.defaultWeight, "Verification weight for " + what + " (0..1)");
        flags.bind(s.Thresholds[i], "t." + suffix, aspect.defaultThreshold,
                   "Verification threshold for " + what + " (0..1)");
    }
    flags.bind(s.OverallThreshold, "t.overall", 0.8, "Verification threshold for overall match (0..1)");
    flags.bind(s.Alpha, "alpha", 0.01,
               "Identity test false-alarm rate: the chance of calling the genuine model not authentic (0 < alpha < 1)");
}

void declareMCPOptions(core::FlagSet& flags, mcp::MCPModeOptions& o) {
    flags.setGroup("mcp-server");
    flags.bind(o.probeURL, "mcpprobe", "", "MCP server endpoint URL to probe (e.g., http://localhost:3000/mcp)");
    flags.bind(o.savePath, "mcpsave", "", "Save MCP fingerprint to this file");
    flags.bind(o.loadPath, "mcpload", "", "Load a previously saved MCP fingerprint from file");
    flags.bind(o.verify, "mcpverify", false,
               "Verify a live MCP server against a loaded MCP fingerprint (-mcpload + -mcpprobe)");
    flags.setGroup("mcp");
    flags.bind(o.json, "mcpjson", false, "Output MCP results as JSON");
    flags.bind(o.callTools, "mcp.call-tools", "",
               "MCP tools to call besides those annotated read-only (comma-separated names, or all); "
               "other tools may change state and are not called");
    flags.setGroup("mcp-server");
    flags.bind(o.headers, "mcp.headers", "",
               "Headers for every request to the -mcpprobe server (\"Name: value, Name2: value2\"); "
               "when empty, the environment variable PEMTIC_MCP_HEADERS supplies them");
    flags.setGroup("mcp");
    flags.bind(o.acceptFindings, "mcp.accept-findings", false,
               "Approve a server whose static checks found errors, after a person has looked at the findings");
    flags.bind(o.timing, "mcp.timing", "warn",
               "What a changed response time does to an MCP verification: warn (a note; the verdict rests on what "
               "the server says and answers) or fail (timing decides as the other aspects do)");
    flags.bind(o.answers, "mcp.answers", "warn",
               "What a changed answer of a tool that answered alike twice at baseline does to an MCP verification: "
               "warn (a warning, unless the answer gains a finding or another shape, which fails) or strict (any "
               "change fails)");
    flags.bind(o.sarifPath, "mcpsarif", "",
               "Write the run's MCP findings, anomalies and outcomes to this file as SARIF 2.1.0");
    flags.bind(o.sarifBase, "mcpsarif.base", "",
               "Folder the file locations of -mcpsarif are relative to (a repository's root); default: the "
               "configuration file's folder");
    flags.bind(o.protocol, "mcp.protocol", "auto",
               "MCP protocol revision: auto (ask the server with server/discover, else the initialize handshake) or "
               "one of " +
                   mcp::protocolChoices().substr(6) + ", which is then the only one spoken");
    flags.bind(o.transport, "mcp.transport", "auto",
               "How an HTTP MCP server is spoken to: auto (Streamable HTTP, else the HTTP+SSE transport when the "
               "handshake is refused), http (Streamable HTTP only) or sse (HTTP+SSE: GET an event stream)");
    flags.bind(o.startTimeoutSeconds, "mcp.start-timeout", 120,
               "Seconds the first exchange with an MCP server may take (a server started afresh may download itself "
               "first), within -timeout (1-86400)");
    flags.setGroup("mcp-server");
    flags.bind(o.command, "mcpcmd", "",
               "MCP server to start as a child process and probe over stdio instead of -mcpprobe "
               "(\"COMMAND ARG...\", quotes and backslashes as in a shell, no shell run)");
    flags.bind(o.env, "mcp.env", "",
               "Environment entries added for the -mcpcmd server (\"K=V, K2=V2\"); values are never logged");
    flags.setGroup("mcp");
    flags.bind(o.inheritEnv, "mcp.inherit-env", "",
               "Variables of pemtic's own environment passed on to every server started as a command "
               "(\"NAME,NAME2\"); a child otherwise gets only PATH, HOME, LANG, LC_*, TMPDIR, USER and the proxy "
               "variables. Also the only PEMTIC_* and provider key variables a configuration's placeholders may "
               "name");
    flags.setGroup("mcp-server");
    flags.setGroup("mcp-config");
    flags.bind(o.configPath, "mcpconfig", "",
               "MCP client configuration files (comma-separated; JSON, TOML or YAML, any common client's layout), or "
               "auto for the usual per-user ones, whose servers are all checked against their baselines in "
               "-mcpbaselines; with several files servers are named FILE:NAME");
    flags.bind(o.baselinesDir, "mcpbaselines", "",
               "Directory of approved baselines for -mcpconfig, one NAME.json per server; new servers are saved "
               "there");
    flags.bind(o.parallel, "mcp.parallel", 4,
               "Servers of -mcpconfig checked at once (1-16); the summary and the events keep the files' order");
    flags.bind(o.update, "mcp.update", false,
               "With -mcpconfig: after the report, rewrite the baselines of servers that changed (an approved "
               "change); the exit status still reports the change");
}

}  // namespace

void declareOptions(core::FlagSet& flags, CommandLine& cl) {
    flags.setGroup("general");
    flags.bind(cl.version, "version", false, "Print version and exit");
    flags.bind(cl.version, "V", false, "Print version and exit (as -version)");
    flags.bind(cl.logLevel, "log.level", "",
               "Lowest level of the log records on standard error: " + std::string(core::log::kLevelChoices) +
                   " (default info; debug adds a record per answer)",
               core::FromEnv{"PEMTIC_LOG_LEVEL"});
    flags.bind(cl.colour, "color", "auto",
               "Colour the verdict of text reports: " + std::string(core::kColourChoices) +
                   " (auto: on a terminal unless NO_COLOR is set; tables also fit a terminal's width, never a pipe's)");
    flags.bind(cl.followSymlinks, "follow-symlinks", false,
               "Write a saved file (fingerprint, baseline, SARIF log, checkpoint) through a symbolic link at its "
               "path; without it such a save is refused");
    flags.setGroup("diff");
    flags.bind(cl.diff1, "diff1", "", "First fingerprint file for -diff comparison");
    flags.bind(cl.diff2, "diff2", "", "Second fingerprint file for -diff comparison");
    declareModelOptions(flags, cl.model);
    declareVerifierOptions(flags, cl.verifier);
    flags.setGroup("verdict");
    flags.bind(cl.verdict, "verdict", "",
               "Verdict deciding authenticity and the exit status: test|score|both (identity test, weighted score, "
               "both must pass); by default test, or score with a warning for a fingerprint without answer features");
    flags.bind(cl.model.identify, "identify", "",
               "After the check, compare the same answers with every model fingerprint below this directory "
               "(*.json) and name the closest; never changes the exit status");
    declareMCPOptions(flags, cl.mcp);
    flags.setGroup("summary");
    flags.bind(cl.summary, "summary", "",
               "Append a Markdown summary of the run (the verdict, a table, findings with their remediation, what "
               "changed) to this file, for a CI job's summary page; without it, the file GITHUB_STEP_SUMMARY names, "
               "when set");
    flags.setGroup("report");
    flags.bind(cl.html, "html", "",
               "Also write the report as one self-contained HTML page with charts to this file (loads nothing: no "
               "script, no address; a symbolic link at the path is refused unless -follow-symlinks)");
    flags.setGroup("output");
    siem::declareSIEMOptions(flags, cl.siem);
}

std::vector<OptionRange> optionRanges() {
    std::vector<OptionRange> ranges = {{"temp", 0, 1, false},
                                       {"topp", 0, 1, false},
                                       {"workers", 1, 8, false},
                                       {"fleet.parallel", 1, 8, false},
                                       {"t.overall", 0, 1, false},
                                       {"alpha", 0, 1, true},
                                       {"maxtokens", 16, 1048576, false},
                                       {"probe.max-failed", 0, 100, false},
                                       {"probe.max-reply-mb", 1, 4096, false},
                                       {"probe.length-retry-tokens", 0, 1048576, false},
                                       {"mcp.parallel", 1, 16, false},
                                       {"mcp.start-timeout", 1, 86400, false}};
    for (const auto& aspect : verification::kModelAspects) {
        ranges.push_back({"w." + std::string(aspect.optionSuffix), 0, 1, false});
        ranges.push_back({"t." + std::string(aspect.optionSuffix), 0, 1, false});
    }
    return ranges;
}

core::ParseOutcome checkOptionValues(const core::FlagSet& flags, CommandLine& cl) {
    const auto invalid = [](std::string message, std::string_view option) {
        return core::ParseOutcome{core::ParseOutcome::Kind::Invalid, std::move(message), std::string(option)};
    };
    for (const OptionRange& range : optionRanges()) {
        const std::string text = flags.valueText(range.option).value_or("");
        const double value = std::strtod(text.c_str(), nullptr);
        const bool inside =
            range.open ? value > range.low && value < range.high : value >= range.low && value <= range.high;
        if (inside && std::isfinite(value)) continue;
        const std::string low = core::strformat("%.15g", range.low), high = core::strformat("%.15g", range.high);
        return invalid("invalid value " + core::quote(text) + " for flag -" + std::string(range.option) +
                           (range.open ? ": must lie strictly between " + low + " and " + high
                                       : ": must be between " + low + " and " + high),
                       range.option);
    }
    if (auto protocol = mcp::parseProtocolChoice(cl.mcp.protocol); !protocol)
        return invalid(
            "invalid value " + core::quote(cl.mcp.protocol) + " for flag -mcp.protocol: want " + mcp::protocolChoices(),
            "mcp.protocol");
    if (cl.mcp.transport != "auto" && cl.mcp.transport != "http" && cl.mcp.transport != "sse")
        return invalid(
            "invalid value " + core::quote(cl.mcp.transport) + " for flag -mcp.transport: want auto, http or sse",
            "mcp.transport");
    // Not given, the rule is chosen per fingerprint (verification::chooseVerdict).
    if (flags.isSet("verdict")) {
        const auto rule = verification::parseVerdictRule(cl.verdict);
        if (!rule)
            return invalid("invalid value " + core::quote(cl.verdict) + " for flag -verdict: want score, test or both",
                           "verdict");
        cl.verifier.Verdict = *rule;
    }
    const auto timingDecides = mcp::parseTimingDecides(cl.mcp.timing);
    if (!timingDecides)
        return invalid("invalid value " + core::quote(cl.mcp.timing) + " for flag -mcp.timing: want warn or fail",
                       "mcp.timing");
    cl.mcp.timingDecides = *timingDecides;
    const auto answersStrict = mcp::parseAnswersStrict(cl.mcp.answers);
    if (!answersStrict)
        return invalid("invalid value " + core::quote(cl.mcp.answers) + " for flag -mcp.answers: want warn or strict",
                       "mcp.answers");
    cl.mcp.answersStrict = *answersStrict;
    if (const auto level = core::log::parseLevel(cl.logLevel.empty() ? "info" : cl.logLevel))
        cl.logThreshold = *level;
    else
        return invalid("invalid value " + core::quote(cl.logLevel) +
                           (flags.isSet("log.level") ? " for flag -log.level" : " in PEMTIC_LOG_LEVEL") + ": want " +
                           std::string(core::log::kLevelChoices),
                       "log.level");
    if (const auto colour = core::parseColourMode(cl.colour))
        cl.colourMode = *colour;
    else
        return invalid(
            "invalid value " + core::quote(cl.colour) + " for flag -color: want " + std::string(core::kColourChoices),
            "color");
    if (!providers::parseReasoning(cl.model.reasoning))
        return invalid("invalid value " + core::quote(cl.model.reasoning) + " for flag -reasoning: want " +
                           std::string(providers::kReasoningChoices),
                       "reasoning");
    if (!providers::parseOpenAIAPI(cl.model.openaiAPI))
        return invalid(
            "invalid value " + core::quote(cl.model.openaiAPI) + " for flag -openai.api: want chat or responses",
            "openai.api");
    if (cl.model.lengthRetryTokens > 0 && cl.model.lengthRetryTokens <= cl.model.maxtokens)
        return invalid(core::strformat("-probe.length-retry-tokens %lld must exceed -maxtokens %lld, or be 0",
                                       static_cast<long long>(cl.model.lengthRetryTokens),
                                       static_cast<long long>(cl.model.maxtokens)),
                       "probe.length-retry-tokens");
    auto inherited = mcp::parseInheritList(cl.mcp.inheritEnv);
    if (!inherited)
        return invalid("invalid value " + core::quote(cl.mcp.inheritEnv) +
                           " for flag -mcp.inherit-env: " + inherited.error().message(),
                       "mcp.inherit-env");
    cl.mcp.inheritedEnvNames = std::move(*inherited);
    return {};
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
