#include "cli/app.hpp"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>

#include "cli/options.hpp"
#include "core/context.hpp"
#include "core/log.hpp"
#include "core/version.hpp"
#include "mcp/mode.hpp"
#include "siem/sink_factory.hpp"
#include "verification/diff.hpp"
#include "workflow/fleet.hpp"
#include "workflow/list_models.hpp"
#include "workflow/model_workflow.hpp"

namespace pemtic::cli {
namespace {

// A deadline `seconds` from now; values too large for a nanosecond count mean
// no practical deadline rather than one that wrapped into the past.
core::Context runContext(std::int64_t seconds) {
    constexpr std::int64_t maxSeconds = INT64_MAX / 1'000'000'000 / 2;
    if (seconds > maxSeconds) return core::Context::withCancel(core::Context::background());
    return core::Context::withTimeout(core::Context::background(), std::chrono::seconds(seconds));
}

}  // namespace

int run(int argc, const char* const* argv, Streams io) {
    core::FlagSet flags("pemtic");
    CommandLine cl;
    declareOptions(flags, cl);
    auto outcome = flags.parse(argc, argv);
    if (outcome.ok()) outcome = checkOptionValues(flags, cl);
    if (!outcome.ok()) return core::reportParseOutcome(flags, outcome, io.err);
    cl.model.given = flags.given();

    if (cl.version) {
        io.out << "Pemtic " << core::kVersion << "\n";
        return 0;
    }
    if (!cl.diff1.empty() && !cl.diff2.empty()) return verification::runDiff(cl.diff1, cl.diff2, io.out, io.err);

    if (const std::string message = promptSetError(cl.model.promptset); !message.empty()) {
        io.err << message;
        return 1;
    }
    core::log::installDefault();
    if (cl.model.listmodels) return workflow::listModels(runContext(cl.model.timeout), cl.model, io.out);

    auto sink = siem::NewSIEMSink(cl.siem, io.out);
    if (!sink) {
        core::log::error("siem init failed", {{"error", sink.error()}});
        return 1;
    }

    // -siem.flush: re-send what earlier runs kept, and nothing else.
    if (cl.siem.Flush) {
        const core::Context ctx = runContext(cl.model.timeout);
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

    if (!cl.mcp.probeURL.empty() || !cl.mcp.loadPath.empty() || !cl.mcp.command.empty() || !cl.mcp.configPath.empty()) {
        // The servers of a configuration each get -timeout of their own.
        const bool perServer = !cl.mcp.configPath.empty();
        const core::Context ctx =
            perServer ? core::Context::withCancel(core::Context::background()) : runContext(cl.model.timeout);
        mcp::MCPModeOptions options = cl.mcp;
        options.serverTimeout = std::chrono::seconds(std::clamp<std::int64_t>(cl.model.timeout, 1, 1'000'000'000));
        const int status = mcp::runMCPMode(ctx, options, **sink, io);
        ctx.cancel();
        (void)(*sink)->Close();
        return status;
    }

    if (cl.model.analysegenome >= 1 && cl.model.analysegenome <= 49) {
        core::log::error("analysegenome too small", {{"provided", cl.model.analysegenome}, {"minimum", 50}});
        return 1;
    }

    if (!cl.model.fleet.empty()) {
        const core::Context ctx = core::Context::withCancel(core::Context::background());
        const int status = workflow::runFleet(cl.model, verification::normalizedSettings(cl.verifier), **sink, ctx, io);
        ctx.cancel();
        (void)(*sink)->Close();
        return status;
    }

    io.out << "AI Trelk Verification System v" << core::kVersion << " (strict real-data mode by default)\n"
           << std::string(60, '=') << "\n";
    io.out.flush();

    workflow::ModelWorkflow wf(cl.model, verification::normalizedSettings(cl.verifier), **sink,
                               runContext(cl.model.timeout), io);
    const int status = wf.run();
    if (status == 0) {
        wf.context().cancel();
        (void)(*sink)->Close();
    }
    return status;
}

}  // namespace pemtic::cli
