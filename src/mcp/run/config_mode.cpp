// Checking every server of an MCP client configuration against its approved
// baseline: one summary, one exit status, for cron and CI.

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <limits>
#include <ostream>
#include <thread>

#include "core/base/log.hpp"
#include "core/report/html_file.hpp"
#include "core/report/markdown_headline.hpp"
#include "core/text/format.hpp"
#include "core/text/text.hpp"
#include "mcp/config/baseline_name.hpp"
#include "mcp/config/client_config.hpp"
#include "mcp/config/config_checks.hpp"
#include "mcp/config/config_locations.hpp"
#include "mcp/findings/finding_rules.hpp"
#include "mcp/fingerprint/fingerprint_file.hpp"
#include "mcp/run/check_server.hpp"
#include "mcp/run/config_report.hpp"
#include "mcp/run/html_pages.hpp"
#include "mcp/run/mcp_event.hpp"
#include "mcp/run/mcp_summary.hpp"
#include "mcp/run/mode.hpp"
#include "mcp/run/sarif.hpp"
#include "mcp/run/server_headline.hpp"
#include "siem/event_names.hpp"

namespace pemtic::mcp {
namespace {

// One exchange never waits longer than this, whatever the server's deadline.
constexpr std::chrono::seconds kExchangeLimit{30};

// Placeholders are filled in from our environment, ours kept back.
PlaceholderPolicy placeholderPolicy(const MCPModeOptions& options) {
    PlaceholderPolicy policy;
    policy.lookup = [](std::string_view name) -> std::optional<std::string> {
        const char* value = std::getenv(std::string(name).c_str());
        if (value == nullptr) return std::nullopt;
        return std::string(value);
    };
    policy.protectedNames = options.protectedVariables;
    policy.allowed = options.inheritedEnvNames;
    return policy;
}

// One entry of the configuration: its row, and the check when its server was
// reached for one.
struct EntryOutcome {
    ServerRow row;
    std::optional<ServerCheck> check;
};

bool fileExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

core::Result<CheckPolicy> policyOf(const MCPModeOptions& options) {
    CheckPolicy policy;
    policy.calls = parseToolCallList(options.callTools);
    policy.acceptFindings = options.acceptFindings;
    auto settings = connectionSettings(options, kExchangeLimit);
    if (!settings) return core::fail(settings.error());
    policy.connection = std::move(*settings);
    policy.quiet = options.parallel > 1;
    policy.verifier.TimingDecides = options.timingDecides;
    policy.verifier.AnswersStrict = options.answersStrict;
    return policy;
}

// The first finding of severity error, for the summary's anomaly column.
std::string firstErrorFinding(const MCPReview& review) {
    for (const Finding& f : review.Findings)
        if (f.severity() == Severity::Error)
            return std::string(f.ruleID()) + " " + std::string(f.Rule->Title) + (f.Tool.empty() ? "" : ": " + f.Tool);
    return {};
}

// The first anomaly that fails the verdict; for a server that passed, the
// first that informs, marked as such.
std::string firstAnomaly(const std::vector<MCPAnomaly>& anomalies) {
    for (const MCPAnomaly& a : anomalies)
        if (a.fails()) return a.Message;
    for (const MCPAnomaly& a : anomalies) return std::string(severityName(a.Level)) + ": " + a.Message;
    return {};
}

// An entry whose server is not checked; its entry's findings still count.
EntryOutcome notChecked(const ClientConfigServer& server, const std::string& configPath, ServerCheckStatus status,
                        std::string why, std::vector<Finding> findings, const CheckPolicy& policy) {
    EntryOutcome outcome;
    outcome.row.name = server.name;
    outcome.row.location = entryLocation(server, configPath);
    outcome.row.transport = std::string(transportName(server.transport));
    outcome.row.status = status;
    outcome.row.firstAnomaly = std::move(why);
    ServerCheck check;
    check.status = status;
    check.review.Findings = std::move(findings);
    settleReview(check, policy);
    outcome.row.review = std::move(check.review);
    outcome.row.sarif = outcome.row.review->Findings;
    return outcome;
}

EntryOutcome checkEntry(const core::Context& parent, const MCPModeOptions& options, const CheckPolicy& policy,
                        const ClientConfigServer& server, const std::string& configPath) {
    std::vector<Finding> entryFindings = checkConfigEntry(server, configPath);
    auto fileName = baselineFileName(server.name);
    if (!fileName)
        return notChecked(server, configPath, ServerCheckStatus::Skipped, fileName.error().message(),
                          std::move(entryFindings), policy);
    const std::string baselinePath = (std::filesystem::path(options.baselinesDir) / *fileName).string();

    std::optional<MCPFingerprint> baseline;
    if (fileExists(baselinePath)) {
        auto loaded = LoadMCPFingerprintFromFile(baselinePath);
        if (!loaded) {
            EntryOutcome failed =
                notChecked(server, configPath, ServerCheckStatus::Failed,
                           "baseline unreadable: " + loaded.error().message(), std::move(entryFindings), policy);
            failed.row.baselinePath = baselinePath;
            return failed;
        }
        baseline = std::move(*loaded);
    }

    std::vector<std::string> notes;
    CheckTarget target{targetOf(server, placeholderPolicy(options), &notes), server.name,
                       entryLocation(server, configPath), std::move(entryFindings)};
    for (const std::string& note : notes)
        core::log::warn(core::concat("mcp config: server ", core::quote(server.name), ": ", note));
    const core::Context ctx = core::Context::withTimeout(parent, options.serverTimeout);
    EntryOutcome outcome;
    ServerRow& row = outcome.row;
    row.name = server.name;
    row.transport = std::string(transportName(server.transport));
    row.baselinePath = baselinePath;
    row.location = target.location;
    core::log::info("mcp config: checking server", {{"server", server.name}, {"transport", row.transport}});
    ServerCheck check = checkServer(ctx, target, std::move(baseline), policy);
    ctx.cancel();
    if (check.error) {
        // The probe's own wrapping says nothing the status does not.
        row.firstAnomaly = check.error->message();
        for (const std::string_view said : {"mcp initialize failed: ", "mcp tools/list failed: "})
            if (row.firstAnomaly.starts_with(said)) row.firstAnomaly.erase(0, said.size());
        if (check.authFailure)
            row.firstAnomaly = "server requires authorization (HTTP " + std::to_string(*check.authFailure) +
                               "); give the entry \"headers\"";
        core::log::warn("mcp config: server not checked", {{"server", server.name}, {"error", *check.error}});
    }
    outcome.check = std::move(check);
    return outcome;
}

// Completes the row from the settled check: a new server's baseline is
// saved with the approval its findings allow, and an unchanged one
// accepted now is approved in its file. Returns the event of a verified
// server.
std::optional<MCPVerificationEvent> settleEntry(EntryOutcome& outcome, const core::SaveOptions& save) {
    if (!outcome.check) return std::nullopt;
    ServerRow& row = outcome.row;
    ServerCheck& check = *outcome.check;
    row.status = check.status;
    // An HTTP entry may have turned out to be an HTTP+SSE server.
    if (!check.transport.empty()) row.transport = check.transport;
    if (check.current) row.tools = check.current->ToolManifest.size();
    if (check.verification) {
        row.matchPercentage = check.verification->MatchPercentage;
        row.firstAnomaly = firstAnomaly(check.verification->Anomalies);
    }
    std::optional<MCPVerificationEvent> event;
    if (check.current && !check.baseline) {
        if (auto st = SaveMCPFingerprintToFile(*check.current, row.baselinePath, save); !st) {
            row.status = ServerCheckStatus::Failed;
            row.firstAnomaly = "baseline not saved: " + st.error().message();
        } else {
            core::log::info("mcp config: baseline saved", {{"server", row.name}, {"file", row.baselinePath}});
        }
    }
    if (check.verification)
        event = BuildMCPVerificationEvent(siem::kEventApp, "", *check.baseline, *check.verification, &check.review);
    if (check.review.AcceptedNow && check.verification) {
        check.baseline->Approved = true;
        if (auto st = SaveMCPFingerprintToFile(*check.baseline, row.baselinePath, save); !st) {
            core::log::error("mcp baseline approval not saved", {{"server", row.name}, {"error", st.error()}});
            if (row.status == ServerCheckStatus::Authentic) {
                row.status = ServerCheckStatus::Failed;
                row.firstAnomaly = "approval not saved: " + st.error().message();
            }
        } else {
            core::log::info("mcp baseline approved", {{"server", row.name}, {"file", row.baselinePath}});
        }
    }
    if (row.status == ServerCheckStatus::NeedsReview) row.firstAnomaly = firstErrorFinding(check.review);
    row.verification = check.verification;
    row.review = check.review;
    row.sarif = sarifResults(check);
    return event;
}

// The servers of every file, in order: the file each comes from with it.
struct PlannedEntry {
    std::size_t file = 0;
    ClientConfigServer server;
};

// One file read, its servers renamed "<label>:<name>" when several are read.
struct LoadedConfig {
    ConfigSource source;
    ClientConfig config;
};

void relabel(ClientConfig& config, const std::string& label) {
    for (ClientConfigServer& server : config.servers) server.name = core::concat(label, ":", server.name);
    for (ClientConfigWarning& warning : config.warnings) {
        if (warning.server.empty()) continue;
        const std::string before = core::concat("server ", core::quote(warning.server), ": ");
        warning.server = core::concat(label, ":", warning.server);
        if (warning.message.starts_with(before))
            warning.message =
                core::concat("server ", core::quote(warning.server), ": ", warning.message.substr(before.size()));
    }
}

std::optional<std::string> environmentValue(std::string_view name) {
    const char* value = std::getenv(std::string(name).c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

// The files -mcpconfig names: a list, or "auto" for the usual per-user
// locations that exist. Returns the status to exit with when there is nothing to read.
std::optional<int> loadConfigs(const MCPModeOptions& options, std::vector<LoadedConfig>& loaded, bool& incomplete,
                               std::ostream& err) {
    const bool automatic = core::trimSpace(options.configPath) == "auto";
    std::vector<ConfigSource> sources;
    if (automatic) {
        for (ConfigSource& source : userConfigLocations(environmentValue))
            if (fileExists(source.path)) sources.push_back(std::move(source));
        if (sources.empty()) {
            err << "mcp: -mcpconfig auto found no MCP client configuration in the usual places (see the README)\n";
            return 1;
        }
    } else {
        sources = listedConfigSources(options.configPath);
        if (sources.empty()) {
            err << "mcp: -mcpconfig names no file\n";
            return 1;
        }
    }
    const bool labelled = automatic || sources.size() > 1;
    for (ConfigSource& source : sources) {
        if (automatic) err << "mcp config: reading " << source.path << " (" << source.client << ")\n";
        auto config = readClientConfig(source.path);
        if (!config) {
            // A client's settings file with no MCP servers in it is nothing to check.
            if (automatic && config.error().message().find(kNoKnownLayout) != std::string::npos) {
                err << "mcp config: " << source.path << " lists no MCP servers\n";
                continue;
            }
            err << config.error().message() << "\n";
            core::log::error("mcp config unreadable", {{"error", config.error()}});
            if (!automatic) return 1;
            incomplete = true;
            continue;
        }
        if (labelled) relabel(*config, source.label);
        loaded.push_back({std::move(source), std::move(*config)});
    }
    return std::nullopt;
}

// Cancelled, not timed out: a SIGINT or SIGTERM.
bool isInterrupted(const core::Context& ctx) {
    const auto alive = ctx.err();
    return !alive && alive.error().isCanceled();
}

// Checks every planned entry, `parallel` at a time, each outcome in its
// entry's place. A SIGINT or SIGTERM cancels the run: checks under way end,
// the others are not started.
std::vector<EntryOutcome> checkEntries(const core::Context& run, const MCPModeOptions& options,
                                       const CheckPolicy& policy, const std::vector<PlannedEntry>& plan,
                                       const std::vector<LoadedConfig>& loaded) {
    std::vector<EntryOutcome> outcomes(plan.size());
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        for (std::size_t i = next++; i < plan.size(); i = next++) {
            const ClientConfigServer& server = plan[i].server;
            const std::string& path = loaded[plan[i].file].config.path;
            if (run.done()) {
                outcomes[i] = notChecked(server, path, ServerCheckStatus::Unreachable,
                                         isInterrupted(run) ? "not checked: interrupted" : "not checked: run ended",
                                         checkConfigEntry(server, path), policy);
                continue;
            }
            outcomes[i] = checkEntry(run, options, policy, server, path);
        }
    };
    const std::size_t workers =
        std::min<std::size_t>(plan.size(), static_cast<std::size_t>(std::max<std::int64_t>(options.parallel, 1)));
    std::vector<std::thread> threads;
    for (std::size_t w = 1; w < workers; ++w) threads.emplace_back(work);
    work();
    for (std::thread& t : threads) t.join();
    return outcomes;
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
    std::vector<LoadedConfig> loaded;
    bool incomplete = false;  // a file that could not be read
    if (auto status = loadConfigs(options, loaded, incomplete, io.err)) {
        const core::Headline headline{.verdict = core::Verdict::CouldNotCheck,
                                      .reason = "the configuration could not be read (see the log)",
                                      .subject = core::concat("config ", options.configPath)};
        return core::deliverSummary(options.summary, core::markdownHead("MCP configuration check", headline), *status);
    }
    auto chosen = policyOf(options);
    if (!chosen) {
        io.err << "mcp: " << chosen.error().message() << "\n";
        return 1;
    }
    CheckPolicy policy = std::move(*chosen);
    // Before the first record names an entry.
    for (const LoadedConfig& file : loaded)
        for (const auto& server : file.config.servers) registerEntrySecrets(server);
    std::error_code ec;
    std::filesystem::create_directories(options.baselinesDir, ec);
    if (ec) {
        io.err << "mcp: create " << options.baselinesDir << ": " << ec.message() << "\n";
        return 1;
    }

    // An interrupt cancels ctx (the process's one watcher does): the checks
    // under way end and the others are not started.
    const core::Context run = core::Context::withCancel(ctx);

    std::vector<PlannedEntry> plan;
    for (std::size_t f = 0; f < loaded.size(); ++f) {
        for (const auto& warning : loaded[f].config.warnings)
            core::log::warn("mcp config: " + warning.message,
                            {{"file", loaded[f].config.path}, {"line", static_cast<unsigned long>(warning.line)}});
        for (const ClientConfigServer& server : loaded[f].config.servers) plan.push_back({f, server});
    }
    std::vector<EntryOutcome> outcomes = checkEntries(run, options, policy, plan, loaded);
    const bool interrupted = isInterrupted(ctx);
    run.cancel();

    // Shadowing is between the servers one client is given: those of one
    // file, once every one of them was listed.
    for (std::size_t f = 0; f < loaded.size(); ++f) {
        std::vector<ListedServer> listed;
        for (std::size_t i = 0; i < plan.size(); ++i)
            if (plan[i].file == f && outcomes[i].check && outcomes[i].check->listing)
                listed.push_back({outcomes[i].row.name, outcomes[i].check->location, *outcomes[i].check->listing});
        for (Finding& finding : checkShadowing(listed)) {
            const auto it =
                std::ranges::find(outcomes, finding.Server, [](const EntryOutcome& o) { return o.row.name; });
            if (it == outcomes.end() || !it->check) continue;
            it->check->review.Findings.push_back(std::move(finding));
        }
    }
    for (EntryOutcome& outcome : outcomes)
        if (outcome.check) settleReview(*outcome.check, policy);

    // Rows in file order: the entries left out stand where they were written.
    std::vector<ServerRow> checks;
    std::vector<MCPVerificationEvent> events;
    std::vector<std::pair<std::string, MCPFingerprint>> approved;  // what -mcp.update writes: name, fingerprint
    std::size_t at = 0;
    for (std::size_t f = 0; f < loaded.size(); ++f) {
        std::vector<std::pair<std::size_t, ServerRow>> skippedAt;
        for (const auto& warning : loaded[f].config.warnings) {
            if (warning.server.empty()) continue;
            ServerRow skipped;
            skipped.name = warning.server;
            skipped.status = ServerCheckStatus::Skipped;
            skipped.location = {loaded[f].config.path, static_cast<int>(warning.line), 0};
            const std::string prefix = "server " + core::quote(warning.server) + ": ";
            skipped.firstAnomaly =
                warning.message.starts_with(prefix) ? warning.message.substr(prefix.size()) : warning.message;
            skippedAt.emplace_back(warning.line, std::move(skipped));
        }
        auto nextSkipped = skippedAt.begin();
        const auto skippedBefore = [&](std::size_t line) {
            for (; nextSkipped != skippedAt.end() && nextSkipped->first < line; ++nextSkipped)
                checks.push_back(std::move(nextSkipped->second));
        };
        for (; at < plan.size() && plan[at].file == f; ++at) {
            EntryOutcome& outcome = outcomes[at];
            if (auto event = settleEntry(outcome, saveOptions(options))) events.push_back(std::move(*event));
            if (outcome.row.status == ServerCheckStatus::Changed && outcome.check && outcome.check->current)
                approved.emplace_back(outcome.row.name, std::move(*outcome.check->current));
            skippedBefore(plan[at].server.line);
            checks.push_back(std::move(outcome.row));
        }
        skippedBefore(std::numeric_limits<std::size_t>::max());
    }
    // A file asked for and not written, or an event lost, fails the run
    // (unless a server changed, which the status says first).
    bool failed = false;
    if (!options.sarifPath.empty()) {
        // Every server's findings and anomalies, then how its check ended, in file order.
        std::vector<Finding> results;
        for (const ServerRow& row : checks) {
            std::ranges::copy(row.sarif, std::back_inserter(results));
            if (auto outcome = outcomeResult(row.status, row.name, row.location, row.firstAnomaly))
                results.push_back(std::move(*outcome));
        }
        std::vector<std::string> configFiles;
        for (const LoadedConfig& file : loaded) configFiles.push_back(file.config.path);
        if (auto st = writeSarifFile(options.sarifPath, results, sarifOptionsFor(options.sarifBase, configFiles),
                                     saveOptions(options));
            !st) {
            core::log::error("mcp sarif failed", {{"error", st.error()}});
            failed = true;
        }
    }

    const bool anyChanged = std::ranges::any_of(checks, [](const auto& c) {
        return c.status == ServerCheckStatus::Changed || c.status == ServerCheckStatus::NeedsReview;
    });
    const bool anyUnchecked = std::ranges::any_of(checks, [](const auto& c) { return isUnchecked(c.status); });
    const int status = anyChanged ? 2 : anyUnchecked || interrupted || incomplete || failed ? 1 : 0;
    core::Headline headline = configHeadline(checks, options.configPath);
    // Servers that all passed do not make a run that could not finish one.
    if (status == 1 && (headline.verdict == core::Verdict::Authentic || headline.verdict == core::Verdict::New)) {
        headline.verdict = core::Verdict::CouldNotCheck;
        headline.reason += interrupted ? "; interrupted" : "; the run is incomplete (see the log)";
    }
    if (options.json) {
        printConfigJSON(options.configPath, checks, status, headline, io.out);
    } else {
        printConfigSummary(checks, headline, io.out, options.style);
        printChangedDetails(checks, io.out, options.style.colour);
    }
    if (!options.htmlPath.empty()) {
        const std::string page = configPage(checks, configHeadline(checks, options.configPath), options.configPath);
        if (auto st = core::saveHtmlReport(options.htmlPath, page, saveOptions(options)); !st) {
            core::log::error("html report failed", {{"error", st.error()}});
            failed = true;
        }
    }
    // After the report, as for a single server: a sink on standard output
    // then follows it instead of breaking it up.
    for (const auto& event : events) {
        if (auto st = sink.Emit(ctx, event); !st) {
            if (sink.keepsUndelivered()) {
                core::log::error("mcp siem event lost", {{"error", st.error()}});
                failed = true;
            } else {
                core::log::warn("mcp siem emit failed", {{"error", st.error()}});
            }
        }
    }

    if (options.update) {
        for (const auto& [name, fingerprint] : approved) {
            auto fileName = baselineFileName(name);
            if (!fileName) continue;
            const std::string path = (std::filesystem::path(options.baselinesDir) / *fileName).string();
            if (auto st = SaveMCPFingerprintToFile(fingerprint, path, saveOptions(options)); !st) {
                core::log::error("mcp config: baseline not updated", {{"server", name}, {"error", st.error()}});
                failed = true;
            } else {
                core::log::info("mcp config: baseline updated", {{"server", name}, {"file", path}});
            }
        }
    }
    return core::deliverSummary(options.summary, configSummary(checks, headline, options.timingDecides),
                                status == 0 && failed ? 1 : status);
}

}  // namespace pemtic::mcp
