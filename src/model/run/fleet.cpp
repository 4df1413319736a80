// The fleet run: a small pool of threads, each taking the next fingerprint
// file and verifying it on its own, so one unreachable endpoint costs only
// its own row.

#include "model/run/fleet.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <thread>

#include "core/base/log.hpp"
#include "core/report/html_file.hpp"
#include "core/report/markdown_headline.hpp"
#include "core/text/format.hpp"
#include "core/text/text.hpp"
#include "model/engine/fingerprint_file.hpp"
#include "model/run/check_stored.hpp"
#include "model/run/fingerprint_library.hpp"
#include "model/run/fleet_headline.hpp"
#include "model/run/html_pages.hpp"
#include "model/run/model_event.hpp"
#include "model/run/model_summary.hpp"
#include "model/run/options_util.hpp"
#include "model/verification/report.hpp"
#include "model/verification/verdict_headline.hpp"
#include "siem/event_names.hpp"

namespace pemtic::model {

namespace fs = std::filesystem;
namespace log = core::log;

core::Result<std::vector<std::string>> fleetFiles(const std::string& dir) {
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    if (ec) return core::fail(core::systemError("open", dir, ec.value()));
    std::vector<std::string> files;
    for (const fs::directory_entry& entry : it) {
        if (entry.path().extension() != ".json") continue;
        if (!entry.is_regular_file(ec)) continue;
        files.push_back(entry.path().filename().string());
    }
    std::ranges::sort(files);
    return files;
}

int fleetExitStatus(const std::vector<FleetRow>& rows) {
    const auto any = [&](FleetVerdict v) {
        return std::ranges::any_of(rows, [v](const auto& r) { return r.verdict == v; });
    };
    if (any(FleetVerdict::NotAuthentic)) return 2;
    if (any(FleetVerdict::Unchecked)) return 1;
    return 0;
}

namespace {

// A per-fingerprint deadline; values too large for a nanosecond count mean
// no deadline of its own.
core::Context fingerprintContext(const core::Context& parent, std::int64_t seconds) {
    constexpr std::int64_t maxSeconds = INT64_MAX / 1'000'000'000 / 2;
    if (seconds > maxSeconds) return core::Context::withCancel(parent);
    return core::Context::withTimeout(parent, std::chrono::seconds(seconds));
}

struct Checked {
    FleetRow row;
    VerificationEvent event;
    probe::KeptAnswers kept;  // until the verdict is reported
};

// The row and event of a fingerprint that could not be checked: what the
// fingerprint tells, and why. The event says is_authentic false with the
// reason, so a SIEM never mistakes silence for a pass.
Checked unchecked(Checked c, const engine::TrelkFingerprint* fp, std::string why) {
    log::warn("fleet: fingerprint not checked", {{"fingerprint", c.row.file}, {"error", why}});
    c.event = BuildVerificationEvent(siem::kEventApp, "", "", nullptr, nullptr);
    if (fp != nullptr) {
        EventModel& m = c.event.Model;
        m.ID = fp->ModelID;
        if (fp->Params) m.Provider = fp->Params->Provider;
        m.SampleN = fp->SampleSize;
        m.ConfPct = fp->ConfidenceScore;
        m.FPHash = fp->CryptographicHash;
        m.GenAtUTC = siem::formatEventTime(fp->GeneratedAt);
    }
    c.event.Verification.AtUTC = siem::formatEventTime(core::Time::now());
    c.event.Verification.Error = c.row.file + ": " + why;
    c.row.verdict = FleetVerdict::Unchecked;
    c.row.error = std::move(why);
    return c;
}

// The fleet's own wording of why a fingerprint could not be checked.
std::string uncheckedReason(const model::ModelCheck& check) {
    switch (check.fault) {
        case model::CheckFault::None: break;
        case model::CheckFault::IdentityTest: return "identity test unavailable: " + check.error.message();
        case model::CheckFault::NoPrompts:
            return "fingerprint has no saved training prompts (\"training_prompts\" is empty or missing; a "
                   "fingerprint trained by probing with -analysegenome has them)";
        case model::CheckFault::NoProvider:
            return "fingerprint stores no provider (\"training_params\" has no \"provider\"; a fingerprint trained "
                   "by probing with -analysegenome has one)";
        case model::CheckFault::Client: return "client init: " + check.error.message();
        case model::CheckFault::Probe: return "probe: " + check.error.message();
        case model::CheckFault::Verify: return "verify: " + check.error.message();
    }
    return {};
}

Checked verifyOne(const Options& opt, const verification::VerifierSettings& settings,
                  const verification::FingerprintLibrary* library, const fs::path& file, const core::Context& parent) {
    Checked c;
    c.row.file = file.filename().string();
    auto loaded = engine::LoadFingerprintFromFile(file.string());
    if (!loaded) return unchecked(std::move(c), nullptr, "load fingerprint: " + loaded.error().message());
    const engine::TrelkFingerprint& fp = *loaded;
    // Any JSON object loads; one with none of a fingerprint's members is some other file.
    if (fp.ModelID.empty() && fp.TrainingPrompts.empty() && !fp.Params && fp.CryptographicHash.empty())
        return unchecked(std::move(c), nullptr,
                         "load fingerprint: not a fingerprint (none of \"model_id\", \"training_prompts\", "
                         "\"training_params\", \"cryptographic_hash\"; write one with -savefp)");
    model::warnIfStale(fp);
    const engine::TrainingParams params = fp.Params.value_or(engine::TrainingParams{});
    c.row.model = fp.ModelID;
    c.row.staleDays = model::staleDays(fp);
    c.row.endpoint = params.Endpoint;
    log::info("fleet: verifying", {{"fingerprint", c.row.file},
                                   {"model", fp.ModelID},
                                   {"provider", params.Provider},
                                   {"endpoint", params.Endpoint},
                                   {"prompts", model::promptsToAsk(fp, opt.probe).size()}});
    // Each fingerprint is asked with what it stores, never with the command line's provider or endpoint.
    const auto reasoning = providers::parseReasoning(params.Reasoning.empty() ? "default" : params.Reasoning);
    const auto api = providers::parseOpenAIAPI(params.API.empty() ? "chat" : params.API);
    if (!reasoning || !api)
        return unchecked(std::move(c), &fp,
                         "fingerprint stores an unknown " + (reasoning ? "API " + core::quote(params.API)
                                                                       : "reasoning " + core::quote(params.Reasoning)));
    const providers::ClientChoice choice{
        .provider = params.Provider,
        .endpoint = params.Endpoint,
        .model = params.Model.empty() ? opt.model : params.Model,
        .azure = opt.azure,
        .temperature = params.Temperature,
        .topP = params.TopP,
        .temperatureGiven = false,
        .topPGiven = false,
        .maxTokens = params.MaxTokens > 0 ? static_cast<int>(std::min<std::int64_t>(params.MaxTokens, INT_MAX))
                                          : providers::kMaxOutputTokens,
        .reasoning = *reasoning,
        .api = *api,
        .trainedSettings = params.SentSettings,
        .maxReplyBytes = maxReplyBytes(opt)};
    // No checkpoint of its own, but answers of a failed run are kept like any
    // verification's, marked so that only a verification of this fingerprint
    // resumes them.
    const model::CheckSettings checkSettings{.verifier = settings,
                                             .promptLimit = opt.probe,
                                             .workers = workerCount(opt),
                                             .pacing = probePacing(opt),
                                             .tolerance = probeTolerance(opt),
                                             .checkpoint = "",
                                             .keptAs = fp.ModelID,
                                             .showProgress = false,
                                             .library = library};
    const core::Context ctx = fingerprintContext(parent, opt.timeout);
    model::ModelCheck check = model::checkStored(fp, checkSettings, choice, ctx);
    ctx.cancel();
    if (check.fault != model::CheckFault::None) return unchecked(std::move(c), &fp, uncheckedReason(check));

    const verification::VerificationResult& result = *check.result;
    c.row.verdict = result.IsAuthentic ? FleetVerdict::Authentic : FleetVerdict::NotAuthentic;
    c.row.basis = result.Verdict;
    c.row.matchPct = result.MatchPercentage;
    if (result.IdentityTest) c.row.identityP = result.IdentityTest->PValue;
    if (!result.Anomalies.empty()) c.row.firstAnomaly = result.Anomalies.front();
    if (result.Identification) c.row.identification = verification::identificationSummary(*result.Identification);
    c.row.reason = verification::verificationHeadline(result, fp.ModelID).reason;
    c.event = std::move(check.event);
    c.kept = std::move(check.kept);
    log::info("fleet: verified", {{"fingerprint", c.row.file},
                                  {"authentic", result.IsAuthentic},
                                  {"match_pct", core::strformat("%.1f", result.MatchPercentage)}});
    return c;
}

}  // namespace

int runFleet(const Options& opt, const verification::VerifierSettings& settings, siem::SIEMSink& sink,
             const core::Context& ctx, Streams io) {
    // A run that checks nothing still says why on the summary page.
    const auto nothingChecked = [&](std::string reason) {
        const core::Headline headline{.verdict = core::Verdict::CouldNotCheck,
                                      .reason = std::move(reason),
                                      .subject = core::concat("fleet ", opt.fleet)};
        return core::deliverSummary(opt.summary, core::markdownHead("fleet", headline), 1);
    };
    auto files = fleetFiles(opt.fleet);
    if (!files) {
        log::error("fleet directory unreadable", {{"error", files.error()}});
        return nothingChecked(core::concat("fleet directory unreadable: ", files.error().message()));
    }
    if (files->empty()) {
        log::error("fleet directory holds no fingerprint files", {{"dir", opt.fleet}});
        return nothingChecked("the directory holds no fingerprint files");
    }
    // Read once, before any model is asked, and shared by the workers unchanged.
    std::optional<verification::FingerprintLibrary> library;
    if (!opt.identify.empty()) {
        auto loaded = loadFingerprintLibrary(opt.identify);
        if (!loaded) {
            log::error("identify directory unusable", {{"dir", opt.identify}, {"error", loaded.error()}});
            return nothingChecked(core::concat("identify directory unusable: ", loaded.error().message()));
        }
        library = std::move(*loaded);
    }
    const int parallel = static_cast<int>(std::clamp<std::int64_t>(opt.fleetParallel, 1, kMaxFleetParallel));
    log::info("fleet run starting", {{"dir", opt.fleet}, {"fingerprints", files->size()}, {"parallel", parallel}});

    std::vector<FleetRow> rows(files->size());
    std::vector<probe::KeptAnswers> kept(files->size());
    std::vector<char> lost(files->size(), 0);
    std::atomic<std::size_t> next{0};
    std::mutex emitMu;  // sinks are not required to take events from several threads
    bool eventLost = false;
    const auto worker = [&] {
        for (std::size_t i = next++; i < files->size(); i = next++) {
            // Two fingerprints' records interleave: each says whose it is.
            const log::ScopedFields scope({{"fingerprint", (*files)[i]}});
            Checked c = verifyOne(opt, settings, library ? &*library : nullptr, fs::path(opt.fleet) / (*files)[i], ctx);
            {
                std::lock_guard lock(emitMu);
                if (auto st = sink.Emit(ctx, c.event); !st) {
                    if (sink.keepsUndelivered()) {
                        log::error("siem event lost", {{"fingerprint", c.row.file}, {"error", st.error()}});
                        eventLost = true;
                        lost[i] = 1;
                    } else {
                        log::warn("siem emit failed", {{"fingerprint", c.row.file}, {"error", st.error()}});
                    }
                }
            }
            rows[i] = std::move(c.row);
            kept[i] = std::move(c.kept);
        }
    };
    {
        std::vector<std::jthread> pool;
        const auto needed = std::min(static_cast<std::size_t>(parallel), files->size());
        for (std::size_t i = 0; i < needed; ++i) {
            try {
                pool.emplace_back(worker);
            } catch (const std::system_error& e) {
                log::warn("fleet worker not started", {{"error", std::string(e.what())}});
                break;
            }
        }
        // Without any thread the run still happens, one fingerprint after another.
        if (pool.empty()) worker();
    }  // joins the workers

    printFleetSummary(rows, opt.fleet, io.out, opt.style);
    io.out.flush();
    bool htmlFailed = false;
    if (!opt.html.empty()) {
        if (auto st = core::saveHtmlReport(opt.html, fleetPage(rows, fleetHeadline(rows, opt.fleet)),
                                           {.followSymlinks = opt.followSymlinks});
            !st) {
            log::error("html report failed", {{"error", st.error()}});
            htmlFailed = true;
        }
    }
    // Each verdict reported, in the summary and to the SIEM: its answers have
    // served. Those of a lost event, or of a summary nobody got, stay.
    for (std::size_t i = 0; i < kept.size(); ++i)
        if (io.out && lost[i] == 0) kept[i].discard();
    const int status = fleetExitStatus(rows);
    return core::deliverSummary(opt.summary, fleetSummary(rows, opt.fleet),
                                (eventLost || htmlFailed) && status == 0 ? 1 : status);
}

}  // namespace pemtic::model
