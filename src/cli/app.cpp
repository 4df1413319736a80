#include "cli/app.hpp"

#include <chrono>
#include <iostream>
#include <string>

#include "cli/options.hpp"
#include "cli/settings.hpp"
#include "core/context.hpp"
#include "core/log.hpp"
#include "mcp/mode.hpp"
#include "siem/sink_factory.hpp"
#include "verification/diff.hpp"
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
    OptionTable table(flags);
    const auto outcome = flags.parse(argc, argv);
    if (!outcome.ok()) return core::reportParseOutcome(flags, outcome, io.err);
    Options opt = table.collect();

    if (opt.version) {
        io.out << "Pemtic " << versionText() << "\n";
        return 0;
    }
    if (!opt.diff1.empty() && !opt.diff2.empty()) return verification::runDiff(opt.diff1, opt.diff2, io.out, io.err);

    if (const std::string message = promptSetError(opt.promptset); !message.empty()) {
        io.err << message;
        return 1;
    }
    core::log::installDefault();

    auto sink = siem::NewSIEMSink(siemConfigFrom(opt), io.out);
    if (!sink) {
        core::log::error("siem init failed", {{"error", sink.error()}});
        return 1;
    }

    if (!opt.mcpprobe.empty() || !opt.mcpload.empty()) {
        const core::Context ctx = runContext(opt.timeout);
        const int status =
            mcp::runMCPMode(ctx, opt.mcpprobe, opt.mcpload, opt.mcpsave, opt.mcpverify, opt.mcpjson, **sink, io.out);
        ctx.cancel();
        (void)(*sink)->Close();
        return status;
    }

    if (opt.analysegenome >= 1 && opt.analysegenome <= 49) {
        core::log::error("analysegenome too small", {{"provided", opt.analysegenome}, {"minimum", 50}});
        return 1;
    }

    io.out << "AI Trelk Verification System v" << versionText() << " (strict real-data mode by default)\n"
           << std::string(60, '=') << "\n";
    io.out.flush();

    workflow::ModelWorkflow wf(opt, verifierSettingsFrom(opt), **sink, runContext(opt.timeout), io);
    const int status = wf.run();
    if (status == 0) {
        wf.context().cancel();
        (void)(*sink)->Close();
    }
    return status;
}

}  // namespace pemtic::cli
