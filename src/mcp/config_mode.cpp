// Checking every server of an MCP client configuration against its approved
// baseline: one summary, one exit status, for cron and CI.

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <iterator>
#include <limits>
#include <ostream>

#include "core/log.hpp"
#include "core/text.hpp"
#include "core/url.hpp"
#include "mcp/baseline_name.hpp"
#include "mcp/client_config.hpp"
#include "mcp/config_checks.hpp"
#include "mcp/config_report.hpp"
#include "mcp/finding_rules.hpp"
#include "mcp/fingerprint_file.hpp"
#include "mcp/mcp_event.hpp"
#include "mcp/mode.hpp"
#include "mcp/probe.hpp"
#include "mcp/review.hpp"
#include "mcp/sarif.hpp"
#include "mcp/server_connection.hpp"
#include "siem/event_names.hpp"

namespace pemtic::mcp {
namespace {

// One exchange never waits longer than this, whatever the server's deadline.
constexpr std::chrono::seconds kExchangeLimit{30};

struct CheckOutcome {
    ServerCheck check;
    std::optional<MCPFingerprint> baseline;
    std::optional<MCPFingerprint> current;  // the server as probed now
    std::optional<MCPServerListing> listing;
    bool interrupted = false;
};

bool fileExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// Addresses are shown without credentials a URL may carry.
std::string shownAddress(const std::string& address) {
    return address.starts_with("stdio:") ? address : core::redactUrl(address);
}

CheckOutcome checkServer(const core::Context& parent, const MCPModeOptions& options, const ClientConfigServer& server) {
    CheckOutcome outcome;
    ServerCheck& check = outcome.check;
    check.name = server.name;
    check.transport = std::string(transportName(server.transport));
    auto fileName = baselineFileName(server.name);
    if (!fileName) {
        check.status = ServerCheckStatus::Skipped;
        check.firstAnomaly = fileName.error().message();
        return outcome;
    }
    check.baselinePath = (std::filesystem::path(options.baselinesDir) / *fileName).string();

    std::optional<MCPFingerprint> baseline;
    if (fileExists(check.baselinePath)) {
        auto loaded = LoadMCPFingerprintFromFile(check.baselinePath);
        if (!loaded) {
            check.status = ServerCheckStatus::Failed;
            check.firstAnomaly = "baseline unreadable: " + loaded.error().message();
            return outcome;
        }
        baseline = std::move(*loaded);
    }

    const ServerTarget target = targetOf(server);
    const core::Context ctx = core::Context::withTimeout(parent, options.serverTimeout);
    core::log::info("mcp config: checking server", {{"server", server.name}, {"transport", check.transport}});
    auto connection = connectServer(target, std::min<std::chrono::nanoseconds>(kExchangeLimit, options.serverTimeout));
    if (!connection) {
        check.status = ServerCheckStatus::Unreachable;
        check.firstAnomaly = connection.error().message();
        return outcome;
    }
    MCPProbeOptions probeOptions;
    probeOptions.calls = parseToolCallList(options.callTools);
    MCPServerListing listing;
    auto current =
        ProbeMCPServerWithBaseline(ctx, *connection->client, baseline ? &*baseline : nullptr, probeOptions, &listing);
    if (connection->stdio != nullptr) connection->stdio->close();
    outcome.interrupted = connection->interrupted();
    ctx.cancel();
    if (!current) {
        check.status = ServerCheckStatus::Unreachable;
        // The probe's own wrapping says nothing the status does not.
        check.firstAnomaly = current.error().message();
        for (const std::string_view said : {"mcp initialize failed: ", "mcp tools/list failed: "})
            if (check.firstAnomaly.starts_with(said)) check.firstAnomaly.erase(0, said.size());
        if (const auto status = connection->client->authFailure())
            check.firstAnomaly =
                "server requires authorization (HTTP " + std::to_string(*status) + "); give the entry \"headers\"";
        core::log::warn("mcp config: server not checked", {{"server", server.name}, {"error", current.error()}});
        return outcome;
    }
    check.tools = current->ToolManifest.size();
    outcome.listing = std::move(listing);

    if (!baseline) {
        // Saved once its findings are known: they decide its approval.
        check.status = ServerCheckStatus::New;
        outcome.current = std::move(*current);
        return outcome;
    }

    MCPVerificationResult result = NewMCPVerifier().Verify(*baseline, *current);
    // The configuration now points the name at another server: whatever it
    // answers, it is not the one approved.
    if (!baseline->ServerURL.empty() && baseline->ServerURL != current->ServerURL) {
        result.Anomalies.insert(result.Anomalies.begin(),
                                "server address changed: " + core::quote(shownAddress(baseline->ServerURL)) + " -> " +
                                    core::quote(shownAddress(current->ServerURL)));
        result.IsAuthentic = false;
    }
    check.status = result.IsAuthentic ? ServerCheckStatus::Authentic : ServerCheckStatus::Changed;
    check.matchPercentage = result.MatchPercentage;
    if (!result.Anomalies.empty()) check.firstAnomaly = result.Anomalies.front();
    check.verification = std::move(result);
    outcome.baseline = std::move(baseline);
    outcome.current = std::move(*current);
    return outcome;
}

// The first finding of severity error, for the summary's anomaly column.
std::string firstErrorFinding(const MCPReview& review) {
    for (const Finding& f : review.Findings)
        if (f.severity() == Severity::Error)
            return std::string(f.ruleID()) + " " + std::string(f.Rule->Title) + (f.Tool.empty() ? "" : ": " + f.Tool);
    return {};
}

// Applies the server's findings: a new server's baseline is saved with the
// approval they allow, an unchanged one accepted now is approved in its
// file, and one whose error findings nobody has accepted needs review.
// Returns the event of a verified server.
std::optional<MCPVerificationEvent> settleFindings(const MCPModeOptions& options, CheckOutcome& outcome,
                                                   std::vector<Finding> findings) {
    ServerCheck& check = outcome.check;
    const MCPFingerprint* baseline = outcome.baseline ? &*outcome.baseline : nullptr;
    const ReviewInputs inputs{baseline, check.verification && check.verification->IsAuthentic, options.acceptFindings};
    MCPReview review = reviewFindings(std::move(findings), inputs);
    std::optional<MCPVerificationEvent> event;
    if (outcome.current) {
        outcome.current->Approved = approvalToStore(review, inputs);
        if (check.status == ServerCheckStatus::New) {
            if (auto st = SaveMCPFingerprintToFile(*outcome.current, check.baselinePath); !st) {
                check.status = ServerCheckStatus::Failed;
                check.firstAnomaly = "baseline not saved: " + st.error().message();
            } else {
                core::log::info("mcp config: baseline saved", {{"server", check.name}, {"file", check.baselinePath}});
            }
        }
        if (baseline != nullptr && check.verification)
            event = BuildMCPVerificationEvent(siem::kEventApp, "", *baseline, *check.verification, &review);
        if (review.AcceptedNow && outcome.baseline) {
            outcome.baseline->Approved = true;
            if (auto st = SaveMCPFingerprintToFile(*outcome.baseline, check.baselinePath); !st)
                core::log::warn("mcp baseline approval not saved", {{"server", check.name}, {"error", st.error()}});
            else
                core::log::info("mcp baseline approved", {{"server", check.name}, {"file", check.baselinePath}});
        }
        if (review.needsReview() &&
            (check.status == ServerCheckStatus::New || check.status == ServerCheckStatus::Authentic)) {
            check.status = ServerCheckStatus::NeedsReview;
            check.firstAnomaly = firstErrorFinding(review);
        }
    }
    check.review = std::move(review);
    return event;
}

}  // namespace

int runMCPConfig(const core::Context& ctx, const MCPModeOptions& options, siem::SIEMSink& sink, core::Streams io) {
    if (options.baselinesDir.empty()) {
        io.err << "mcp: -mcpconfig requires -mcpbaselines <dir>\n";
        return 1;
    }
    if (!options.probeURL.empty() || !options.command.empty() || !options.loadPath.empty() ||
        !options.savePath.empty()) {
        io.err << "mcp: -mcpconfig checks the servers of the file against -mcpbaselines; leave out -mcpprobe, "
                  "-mcpcmd, -mcpload and -mcpsave\n";
        return 1;
    }
    if (!options.headers.empty() || !options.env.empty())
        core::log::warn(
            "mcp: -mcp.headers and -mcp.env are not sent to the servers of a configuration; each "
            "server gets only its own entry's headers and env");
    auto config = readClientConfig(options.configPath);
    if (!config) {
        io.err << config.error().message() << "\n";
        core::log::error("mcp config unreadable", {{"error", config.error()}});
        return 1;
    }
    std::error_code ec;
    std::filesystem::create_directories(options.baselinesDir, ec);
    if (ec) {
        io.err << "mcp: create " << options.baselinesDir << ": " << ec.message() << "\n";
        return 1;
    }

    // Rows in file order: the entries left out stand where they were written.
    std::vector<std::pair<std::size_t, ServerCheck>> skippedAt;
    for (const auto& warning : config->warnings) {
        core::log::warn("mcp config: " + warning.message,
                        {{"file", options.configPath}, {"line", static_cast<unsigned long>(warning.line)}});
        if (warning.server.empty()) continue;
        ServerCheck skipped;
        skipped.name = warning.server;
        skipped.status = ServerCheckStatus::Skipped;
        const std::string prefix = "server " + core::quote(warning.server) + ": ";
        skipped.firstAnomaly =
            warning.message.starts_with(prefix) ? warning.message.substr(prefix.size()) : warning.message;
        skippedAt.emplace_back(warning.line, std::move(skipped));
    }
    std::vector<ServerCheck> checks;
    auto nextSkipped = skippedAt.begin();
    const auto skippedBefore = [&](std::size_t line) {
        for (; nextSkipped != skippedAt.end() && nextSkipped->first < line; ++nextSkipped)
            checks.push_back(std::move(nextSkipped->second));
    };

    std::vector<CheckOutcome> outcomes;  // one per server of the configuration
    bool interrupted = false;
    for (const auto& server : config->servers) {
        if (interrupted || ctx.done()) {
            CheckOutcome& notRun = outcomes.emplace_back();
            notRun.check.name = server.name;
            notRun.check.transport = std::string(transportName(server.transport));
            notRun.check.status = ServerCheckStatus::Unreachable;
            notRun.check.firstAnomaly = interrupted ? "not checked: interrupted" : "not checked: run ended";
            continue;
        }
        outcomes.push_back(checkServer(ctx, options, server));
        interrupted = outcomes.back().interrupted;
    }

    // The static checks see every listed server at once: shadowing is
    // between servers.
    std::vector<ListedServer> listed;
    for (std::size_t i = 0; i < outcomes.size(); ++i)
        if (outcomes[i].listing)
            listed.push_back(
                {config->servers[i].name, entryLocation(config->servers[i], options.configPath), *outcomes[i].listing});
    auto findings = checkConfiguration(*config, listed);
    std::vector<MCPVerificationEvent> events;
    std::vector<Finding> sarifResults;
    std::vector<std::optional<MCPFingerprint>> approved;  // what -mcp.update writes
    for (std::size_t i = 0; i < outcomes.size(); ++i) {
        CheckOutcome& outcome = outcomes[i];
        if (auto event = settleFindings(options, outcome, std::move(findings[i]))) events.push_back(std::move(*event));
        std::ranges::copy(outcome.check.review->Findings, std::back_inserter(sarifResults));
        if (outcome.check.verification)
            for (const auto& anomaly : outcome.check.verification->Anomalies)
                sarifResults.push_back(anomalyFinding(anomaly, config->servers[i].name,
                                                      entryLocation(config->servers[i], options.configPath)));
        if (outcome.check.status == ServerCheckStatus::Changed && outcome.current)
            approved.push_back(std::move(outcome.current));
        else
            approved.emplace_back();
        skippedBefore(config->servers[i].line);
        checks.push_back(std::move(outcome.check));
    }
    skippedBefore(std::numeric_limits<std::size_t>::max());
    if (!options.sarifPath.empty())
        if (auto st = writeSarifFile(options.sarifPath, sarifResults); !st)
            core::log::error("mcp sarif failed", {{"error", st.error()}});

    const bool anyChanged = std::ranges::any_of(checks, [](const auto& c) {
        return c.status == ServerCheckStatus::Changed || c.status == ServerCheckStatus::NeedsReview;
    });
    const bool anyUnchecked = std::ranges::any_of(checks, [](const auto& c) { return isUnchecked(c.status); });
    const int status = anyChanged ? 2 : anyUnchecked || interrupted ? 1 : 0;
    if (options.json) {
        printConfigJSON(options.configPath, checks, status, io.out);
    } else {
        printConfigSummary(checks, io.out);
        printChangedDetails(checks, io.out);
    }
    // After the report, as for a single server: a sink on standard output
    // then follows it instead of breaking it up.
    for (const auto& event : events)
        if (auto st = sink.Emit(ctx, event); !st) core::log::warn("mcp siem emit failed", {{"error", st.error()}});

    if (options.update) {
        for (std::size_t i = 0; i < config->servers.size() && i < approved.size(); ++i) {
            if (!approved[i]) continue;
            auto fileName = baselineFileName(config->servers[i].name);
            if (!fileName) continue;
            const std::string path = (std::filesystem::path(options.baselinesDir) / *fileName).string();
            if (auto st = SaveMCPFingerprintToFile(*approved[i], path); !st)
                core::log::error("mcp config: baseline not updated",
                                 {{"server", config->servers[i].name}, {"error", st.error()}});
            else
                core::log::info("mcp config: baseline updated", {{"server", config->servers[i].name}, {"file", path}});
        }
    }
    return status;
}

}  // namespace pemtic::mcp
