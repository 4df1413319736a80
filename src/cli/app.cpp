#include "cli/app.hpp"

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "cli/command_check.hpp"
#include "cli/help.hpp"
#include "cli/options.hpp"
#include "cli/run_secrets.hpp"
#include "core/base/context.hpp"
#include "core/base/interrupt_watcher.hpp"
#include "core/base/log.hpp"
#include "core/base/redacting_stream.hpp"
#include "core/base/version.hpp"
#include "core/report/summary_file.hpp"
#include "mcp/run/mode.hpp"
#include "model/providers/provider_table.hpp"
#include "model/run/fleet.hpp"
#include "model/run/html_pages.hpp"
#include "model/run/list_models.hpp"
#include "model/run/model_workflow.hpp"
#include "model/verification/diff.hpp"
#include "siem/sink_factory.hpp"

namespace pemtic::cli {
namespace {

// A deadline `seconds` from now; values too large for a nanosecond count mean
// no practical deadline rather than one that wrapped into the past.
core::Context runContext(const core::Context& parent, std::int64_t seconds) {
    constexpr std::int64_t maxSeconds = INT64_MAX / 1'000'000'000 / 2;
    if (seconds > maxSeconds) return core::Context::withCancel(parent);
    return core::Context::withTimeout(parent, std::chrono::seconds(seconds));
}

// The one line a parser or option check failure prints, with the nearest
// option named when the user mistyped one.
std::string parseProblem(const core::FlagSet& flags, const core::ParseOutcome& outcome) {
    std::string problem = outcome.message;
    if (problem.starts_with("flag provided but not defined")) {
        if (const std::string near = closestOption(flags, outcome.option); !near.empty())
            problem += " (did you mean -" + near + "?)";
    }
    return problem;
}

int runMode(int argc, const char* const* argv, Streams io);
int runChosen(Mode chosen, const core::FlagSet& flags, CommandLine& cl, Streams io);
int runWithin(const core::Context& interrupt, Mode chosen, const core::FlagSet& flags, CommandLine& cl, Streams io);

}  // namespace

int run(int argc, const char* const* argv, Streams io) {
    const int status = runMode(argc, argv, io);
    // Results that never reached standard output (a full disk, a closed
    // pipe) are a failure, whatever the run found; a verdict of "not
    // authentic" still says so.
    io.out.flush();
    if (io.out) return status;
    core::log::error("write standard output failed", {{"exit_status", status == 2 ? 2 : 1}});
    return status == 2 ? 2 : 1;
}

namespace {

int runMode(int argc, const char* const* argv, Streams io) {
    core::FlagSet flags("pemtic");
    CommandLine cl;
    declareOptions(flags, cl);
    auto outcome = flags.parse(argc, argv);
    if (outcome.kind == core::ParseOutcome::Kind::HelpRequested) {
        printHelp(flags.describe(), io.out);
        io.out.flush();
        return 0;
    }
    if (outcome.ok()) outcome = checkOptionValues(flags, cl);
    if (!outcome.ok()) {
        io.err << usageErrorLine(parseProblem(flags, outcome));
        return 1;
    }
    const auto mode = checkCommandLine(flags, cl);
    if (!mode) {
        io.err << usageErrorLine(mode.error());
        return 1;
    }
    cl.model.given = flags.given();
    cl.model.followSymlinks = cl.mcp.followSymlinks = cl.followSymlinks;
    cl.model.summary = cl.mcp.summary =
        core::summaryTarget(cl.summary, flags.isSet("summary"), std::getenv(core::kStepSummaryEnv), cl.followSymlinks);
    cl.model.style = cl.mcp.style = core::stdoutReportStyle(cl.colourMode);
    cl.model.html = cl.mcp.htmlPath = cl.html;

    // From here on every secret the run was given is known to the one
    // redaction, and what the run prints passes it.
    registerRunSecrets(flags, cl);
    core::RedactingStream out(io.out), err(io.err);
    return runChosen(*mode, flags, cl, {io.in, out, err});
}

int runChosen(Mode chosen, const core::FlagSet& flags, CommandLine& cl, Streams io) {
    // One watcher for the whole process: the first SIGINT or SIGTERM cancels
    // every context of the run (what was collected is kept), a second one
    // ends the process at once.
    const core::Context interrupt = core::Context::withCancel(core::Context::background());
    auto watcher = core::InterruptWatcher::start([interrupt](int signal) {
        core::log::warn("interrupt received, ending the run (a second one ends it at once)",
                        {{"signal", signal == SIGTERM ? "SIGTERM" : "SIGINT"}});
        interrupt.cancel();
    });
    if (!watcher) core::log::warn("interrupt handling unavailable", {{"error", watcher.error()}});
    const int status = runWithin(interrupt, chosen, flags, cl, io);
    return watcher ? core::interruptedStatus(status, (*watcher)->signal()) : status;
}

int runWithin(const core::Context& interrupt, Mode chosen, const core::FlagSet& flags, CommandLine& cl, Streams io) {
    const std::optional<Mode> mode = chosen;

    // A JSON report is the only thing on standard output: events go there
    // too only when asked for by name.
    const bool jsonReport = cl.model.json || cl.mcp.json;
    if (jsonReport && !flags.isSet("siem")) cl.siem.Mode = "none";

    switch (*mode) {
        case Mode::Version:
            if (jsonReport)
                io.out << "{\"version\":\"" << core::kVersion << "\"}\n";
            else
                io.out << "Pemtic " << core::kVersion << "\n";
            return 0;
        case Mode::Diff: {
            const int status = verification::runDiff(cl.diff1, cl.diff2, io.out, io.err, cl.model.style);
            if (status != 0 || cl.html.empty()) return status;
            if (auto st = model::writeDiffPage(cl.diff1, cl.diff2, verification::normalizedSettings(cl.verifier),
                                               cl.html, cl.followSymlinks);
                !st) {
                io.err << "pemtic: " << st.error().message() << "\n";
                return 1;
            }
            return 0;
        }
        case Mode::Model:
            if (const std::string message = promptSetError(cl.model.promptset); !message.empty()) {
                io.err << message;
                return 1;
            }
            break;
        default: break;
    }
    core::log::installDefault();
    core::log::setLevel(cl.logThreshold);
    if (*mode == Mode::ListModels) return model::listModels(runContext(interrupt, cl.model.timeout), cl.model, io.out);

    auto sink = siem::NewSIEMSink(cl.siem, io.out);
    if (!sink) {
        core::log::error("siem init failed", {{"error", sink.error()}});
        return 1;
    }

    // -siem.flush: re-send what earlier runs kept, and nothing else.
    if (*mode == Mode::SiemFlush) {
        const core::Context ctx = runContext(interrupt, cl.model.timeout);
        const auto flushed = (*sink)->Resend(ctx);
        ctx.cancel();
        (void)(*sink)->Close();
        if (!flushed) {
            core::log::error("siem flush failed", {{"error", flushed.error()}});
            return 1;
        }
        core::log::info("siem spool flushed", {{"dir", cl.siem.SpoolDir}});
        return 0;
    }

    if (*mode == Mode::McpServer || *mode == Mode::McpConfig) {
        // The servers of a configuration each get -timeout of their own.
        const bool perServer = *mode == Mode::McpConfig;
        const core::Context ctx =
            perServer ? core::Context::withCancel(interrupt) : runContext(interrupt, cl.model.timeout);
        mcp::MCPModeOptions options = cl.mcp;
        options.serverTimeout = std::chrono::seconds(std::clamp<std::int64_t>(cl.model.timeout, 1, 1'000'000'000));
        // A configuration's placeholders never reach the providers' keys.
        for (const auto& row : providers::providerRows()) options.protectedVariables.emplace_back(row.keyVariable);
        const int status = mcp::runMCPMode(ctx, options, **sink, io);
        ctx.cancel();
        (void)(*sink)->Close();
        return status;
    }

    if (*mode == Mode::Fleet) {
        const core::Context ctx = core::Context::withCancel(interrupt);
        const int status = model::runFleet(cl.model, verification::normalizedSettings(cl.verifier), **sink, ctx, io);
        ctx.cancel();
        (void)(*sink)->Close();
        return status;
    }

    if (cl.model.analysegenome >= 1 && cl.model.analysegenome <= 49) {
        core::log::error("analysegenome too small", {{"provided", cl.model.analysegenome}, {"minimum", 50}});
        return 1;
    }

    // The banner heads a text report; a JSON report stands alone.
    std::ostream& bannerOut = jsonReport ? io.err : io.out;
    bannerOut << "AI Trelk Verification System v" << core::kVersion << " (strict real-data mode by default)\n"
              << std::string(60, '=') << "\n";
    bannerOut.flush();

    model::ModelWorkflow wf(cl.model, verification::normalizedSettings(cl.verifier), **sink,
                            runContext(interrupt, cl.model.timeout), io);
    const int status = wf.run();
    if (status == 0) {
        wf.context().cancel();
        (void)(*sink)->Close();
    }
    return status;
}

}  // namespace
}  // namespace pemtic::cli
