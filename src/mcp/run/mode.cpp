#include "mcp/run/mode.hpp"

#include <cstdlib>
#include <optional>
#include <ostream>

#include "core/base/log.hpp"
#include "core/base/redaction.hpp"
#include "core/http/header_list.hpp"
#include "core/report/html_file.hpp"
#include "core/report/markdown_headline.hpp"
#include "core/text/format.hpp"
#include "core/text/text.hpp"
#include "mcp/config/config_checks.hpp"
#include "mcp/fingerprint/fingerprint_file.hpp"
#include "mcp/run/check_server.hpp"
#include "mcp/run/html_pages.hpp"
#include "mcp/run/mcp_event.hpp"
#include "mcp/run/mcp_summary.hpp"
#include "mcp/run/report.hpp"
#include "mcp/run/sarif.hpp"
#include "mcp/run/server_connection.hpp"
#include "mcp/run/server_headline.hpp"
#include "mcp/transport/command_line.hpp"
#include "siem/event_names.hpp"

namespace pemtic::mcp {
namespace {

std::string headerText(const MCPModeOptions& options) {
    if (!options.headers.empty()) return options.headers;
    const char* env = std::getenv(kMCPHeadersEnv);
    return env != nullptr ? env : "";
}

constexpr std::string_view kStdioPrefix = "stdio:";

// The server of -mcpcmd: its words and environment. Errors are usage errors.
core::Result<ServerTarget> commandTarget(const MCPModeOptions& options) {
    auto argv = splitCommandLine(options.command);
    if (!argv) return core::failWrapped("-mcpcmd", argv.error());
    auto env = parseEnvList(options.env);
    if (!env) return core::failWrapped("-mcp.env", env.error());
    ServerTarget target;
    target.transport = MCPTransportKind::Stdio;
    target.argv = std::move(*argv);
    target.env = std::move(*env);
    target.inherit = options.inheritedEnvNames;
    return target;
}

}  // namespace

core::Result<ConnectionSettings> connectionSettings(const MCPModeOptions& options,
                                                    std::chrono::nanoseconds exchangeLimit) {
    auto protocol = parseProtocolChoice(options.protocol);
    if (!protocol) return core::failWrapped("-mcp.protocol", protocol.error());
    ConnectionSettings settings;
    settings.protocol = std::move(*protocol);
    settings.exchangeTimeout = std::min<std::chrono::nanoseconds>(exchangeLimit, options.serverTimeout);
    settings.startTimeout =
        std::min<std::chrono::nanoseconds>(std::chrono::seconds(options.startTimeoutSeconds), options.serverTimeout);
    return settings;
}

int runMCPMode(const core::Context& ctx, const MCPModeOptions& options, siem::SIEMSink& sink, core::Streams io) {
    if (!options.configPath.empty()) return runMCPConfig(ctx, options, sink, io);
    const std::string& probeURL = options.probeURL;
    const std::string& loadPath = options.loadPath;
    const bool verify = options.verify;
    const bool jsonOut = options.json;
    std::ostream& out = io.out;
    if (!options.baselinesDir.empty() || options.update) {
        io.err << "mcp: -mcpbaselines and -mcp.update apply to -mcpconfig <file>\n";
        return 1;
    }
    if (!probeURL.empty() && !options.command.empty()) {
        io.err << "mcp: give -mcpprobe <url> or -mcpcmd <command>, not both\n";
        return 1;
    }
    if (!options.env.empty() && options.command.empty())
        core::log::warn("mcp: -mcp.env applies to a server started with -mcpcmd only");

    std::optional<MCPFingerprint> baseline;
    if (!options.loadPath.empty()) {
        auto loaded = LoadMCPFingerprintFromFile(options.loadPath);
        if (!loaded) {
            core::log::error("mcp load fingerprint failed", {{"error", loaded.error()}});
            const core::Headline headline{.verdict = core::Verdict::CouldNotCheck,
                                          .reason = core::concat("baseline not loaded: ", loaded.error().message()),
                                          .subject = options.loadPath};
            return core::deliverSummary(options.summary, core::markdownHead("MCP server check", headline), 1);
        }
        baseline = std::move(*loaded);
        core::log::info("mcp fingerprint loaded", {{"server", baseline->ServerID},
                                                   {"tools", baseline->ToolManifest.size()},
                                                   {"hash_prefix", baseline->CryptographicHash.substr(0, 16)}});
    }

    std::optional<ServerTarget> target;
    if (!options.command.empty()) {
        auto command = commandTarget(options);
        if (!command) {
            io.err << "mcp: " << command.error().message() << "\n";
            return 1;
        }
        target = std::move(*command);
    } else if (!probeURL.empty()) {
        target = ServerTarget{};
        target->url = probeURL;
        target->transport = options.transport == "sse" ? MCPTransportKind::SSE : MCPTransportKind::HTTP;
        target->eventStreamFallback = options.transport != "http";
    } else if (verify && baseline && !baseline->ServerURL.empty()) {
        // A fingerprint file is data that anyone who can edit it controls:
        // its address may be probed, its command is never run.
        if (baseline->ServerURL.starts_with(kStdioPrefix)) {
            io.err << "mcp: the baseline's server was started as a command (" << core::quote(baseline->ServerURL)
                   << "); a command read from a file is never run: give -mcpcmd \"COMMAND ARG...\"\n";
            return 1;
        }
        // Its credential was not stored, so the stored URL cannot reach it.
        if (baseline->ServerURL.find(core::kRedacted) != std::string::npos) {
            io.err << "mcp: the baseline stores the server URL with its credentials redacted ("
                   << core::quote(baseline->ServerURL) << "); give -mcpprobe <url>\n";
            return 1;
        }
        target = ServerTarget{};
        target->url = baseline->ServerURL;
        target->transport = options.transport == "sse" ? MCPTransportKind::SSE : MCPTransportKind::HTTP;
        target->eventStreamFallback = options.transport != "http";
        core::log::info("auto-applied stored MCP server URL", {{"url", target->url}});
    }
    if (!target) {
        // A verification that contacts nothing must not pass a CI gate.
        if (verify && baseline) {
            io.err << "mcp: -mcpverify has no server to verify: the baseline stores no server URL; give -mcpprobe "
                      "<url>\n";
            return 1;
        }
        if (baseline) {
            printMCPFingerprint(*baseline, jsonOut, out);
            if (!options.htmlPath.empty())
                core::log::warn("html report not written: showing a stored fingerprint checks nothing",
                                {{"file", options.htmlPath}});
            return 0;
        }
        io.err << "mcp: provide -mcpprobe <url> and/or -mcpload <file>\n";
        return 1;
    }

    // Headers are secrets: they go to the server the user named, never to a
    // URL read from a file, which anyone who can edit it could point elsewhere.
    const std::string secretHeaders = headerText(options);
    if (!probeURL.empty())
        target->headers = core::parseHeaderString(secretHeaders);
    else if (!secretHeaders.empty())
        core::log::warn("mcp: headers are sent only to a server named with -mcpprobe, not to a stored url");

    CheckPolicy policy;
    policy.calls = parseToolCallList(options.callTools);
    policy.acceptFindings = options.acceptFindings;
    auto settings = connectionSettings(options, policy.connection.exchangeTimeout);
    if (!settings) {
        io.err << "mcp: " << settings.error().message() << "\n";
        return 1;
    }
    policy.connection = std::move(*settings);
    policy.verifier.TimingDecides = options.timingDecides;
    policy.verifier.AnswersStrict = options.answersStrict;
    // Without -mcpverify a loaded baseline is only printed, never compared.
    std::optional<MCPFingerprint> reference;
    if (verify && baseline) reference = std::move(baseline);
    // A command line runs a package as a configuration entry does: the same check of its version.
    std::vector<Finding> commandFindings = checkCommandLine(target->argv);
    ServerCheck check =
        checkServer(ctx, CheckTarget{.server = std::move(*target), .entryFindings = std::move(commandFindings)},
                    std::move(reference), policy);
    // Written before anything can end the run: a server not reached has a result too.
    bool sarifFailed = false;
    if (!options.sarifPath.empty()) {
        std::vector<Finding> results = sarifResults(check);
        const std::string why = check.error          ? check.error->message()
                                : check.verification ? firstFailingAnomaly(*check.verification)
                                                     : std::string();
        if (auto outcome = outcomeResult(check.status, check.server, check.location, why))
            results.push_back(std::move(*outcome));
        if (auto st = writeSarifFile(options.sarifPath, results, sarifOptionsFor(options.sarifBase, {}),
                                     saveOptions(options));
            !st) {
            core::log::error("mcp sarif failed", {{"error", st.error()}});
            sarifFailed = true;
        }
    }
    if (!options.htmlPath.empty()) {
        if (auto st =
                core::saveHtmlReport(options.htmlPath, serverPage(check, serverHeadline(check)), saveOptions(options));
            !st) {
            core::log::error("html report failed", {{"error", st.error()}});
            sarifFailed = true;  // the same: a file asked for and not written
        }
    }
    if (check.error) {
        // A text report still opens with its verdict; a JSON run prints no document.
        if (!jsonOut) {
            out << core::headlineLine(serverHeadline(check), options.style.colour) << "\n";
            out.flush();
        }
        if (check.authFailure)
            io.err << "mcp: server requires authorization (HTTP " << *check.authFailure << "); pass -mcp.headers or "
                   << kMCPHeadersEnv << (probeURL.empty() ? " with -mcpprobe <url>" : "") << "\n";
        if (check.interrupted) io.err << "mcp: interrupted\n";
        core::log::error("mcp probe failed", {{"error", *check.error}});
        return core::deliverSummary(options.summary, serverSummary(check, options.timingDecides), 1);
    }

    // A file asked for and not written fails the run, after the report; a
    // server that is not authentic says so whatever else failed.
    bool failed = sarifFailed;
    const auto finish = [&](int verdict) {
        return core::deliverSummary(options.summary, serverSummary(check, options.timingDecides),
                                    verdict == 2 ? 2
                                    : failed     ? 1
                                                 : verdict);
    };
    if (!options.savePath.empty()) {
        if (auto st = SaveMCPFingerprintToFile(*check.current, options.savePath, saveOptions(options)); !st) {
            core::log::error("mcp save fingerprint failed", {{"error", st.error()}});
            failed = true;
        }
    }
    const core::Headline headline = serverHeadline(check);
    if (check.verification) {
        const MCPVerificationResult& result = *check.verification;
        if (jsonOut)
            printMCPVerificationJSON(result, out, &check.review);
        else
            printMCPVerification(result, out, &check.review, &headline, options.style.colour);
        const MCPVerificationEvent event =
            BuildMCPVerificationEvent(siem::kEventApp, "", *check.baseline, result, &check.review);
        if (auto st = sink.Emit(ctx, event); !st) {
            if (sink.keepsUndelivered()) {
                core::log::error("mcp siem event lost", {{"error", st.error()}});
                failed = true;
            } else {
                core::log::warn("mcp siem emit failed", {{"error", st.error()}});
            }
        }
        if (check.review.AcceptedNow) {
            check.baseline->Approved = true;
            if (auto st = SaveMCPFingerprintToFile(*check.baseline, loadPath, saveOptions(options)); !st) {
                core::log::error("mcp baseline approval not saved", {{"error", st.error()}});
                failed = true;
            } else {
                core::log::info("mcp baseline approved", {{"file", loadPath}});
            }
        }
        return finish(check.status == ServerCheckStatus::Authentic ? 0 : 2);
    }
    if (verify) {
        io.err << "mcp: -mcpverify requires -mcpload <baseline_fingerprint>\n";
        return 1;
    }
    printMCPFingerprint(*check.current, jsonOut, out, &check.review, &headline, options.style.colour);
    return finish(check.status == ServerCheckStatus::New ? 0 : 2);
}

}  // namespace pemtic::mcp
