// Loading a stored fingerprint (staleness, reconciliation) and the
// verification phase: interactions, verdict, report, event, exit status.

#include "core/base/log.hpp"
#include "core/report/headline.hpp"
#include "core/report/html_file.hpp"
#include "core/report/markdown_headline.hpp"
#include "core/text/format.hpp"
#include "model/engine/fingerprint_file.hpp"
#include "model/probe/prompt_sets.hpp"
#include "model/run/check_stored.hpp"
#include "model/run/fingerprint_library.hpp"
#include "model/run/html_pages.hpp"
#include "model/run/model_summary.hpp"
#include "model/run/model_workflow.hpp"
#include "model/run/options_util.hpp"
#include "model/verification/report.hpp"
#include "model/verification/verdict_headline.hpp"

namespace pemtic::model {

namespace log = core::log;
using interactions::AIInteraction;

namespace {

// One text parameter: a given option that differs is kept with a warning; an
// option not given takes the stored value.
void reconcileText(const Options& opt, std::string_view name, std::string& option, const std::string& stored,
                   const char* mismatch, const char* applied) {
    if (stored.empty()) return;
    if (opt.given.contains(name)) {
        if (option != stored) log::warn(mismatch, {{"stored", stored}, {"current", option}});
        return;
    }
    option = stored;
    log::info(applied, {{std::string(name), option}});
}

void reconcileInt(const Options& opt, std::string_view name, std::int64_t& option, std::int64_t stored,
                  const char* mismatch, const char* applied) {
    if (stored <= 0) return;
    if (opt.given.contains(name)) {
        if (option != stored) log::warn(mismatch, {{"stored", stored}, {"current", option}});
        return;
    }
    option = stored;
    log::info(applied, {{std::string(name), option}});
}

void reconcileFloat(const Options& opt, std::string_view name, double& option, double stored, const char* mismatch,
                    const char* applied) {
    if (opt.given.contains(name)) {
        if (!(option == stored)) log::warn(mismatch, {{"stored", stored}, {"current", option}});
        return;
    }
    option = stored;
    log::info(applied, {{std::string(name), option}});
}

}  // namespace

std::string reportSubject(const Options& opt, const engine::TrelkFingerprint& fp) {
    if (opt.model.empty()) return fp.ModelID;
    return opt.provider.empty() ? opt.model : core::concat(opt.provider, " ", opt.model);
}

std::optional<int> ModelWorkflow::load() {
    auto fp = engine::LoadFingerprintFromFile(opt_.loadfp);
    if (!fp) {
        log::error("load fingerprint failed", {{"error", fp.error()}});
        return couldNotCheck(core::concat("load fingerprint failed: ", fp.error().message()));
    }
    current_ = std::move(*fp);
    log::info("fingerprint loaded", {{"model", current_->ModelID},
                                     {"samples", current_->SampleSize},
                                     {"confidence", core::strformat("%.1f%%", current_->ConfidenceScore)},
                                     {"schema", current_->SchemaVersion}});
    model::warnIfStale(*current_);
    if (current_->Params) reconcile(*current_->Params);
    return std::nullopt;
}

void ModelWorkflow::reconcile(const engine::TrainingParams& stored) {
    reconcileText(opt_, "provider", opt_.provider, stored.Provider,
                  "provider mismatch: fingerprint trained with different provider", "auto-applied stored provider");
    reconcileText(opt_, "endpoint", opt_.endpoint, stored.Endpoint,
                  "endpoint mismatch: fingerprint trained against a different endpoint",
                  "auto-applied stored endpoint");
    reconcileText(opt_, "model", opt_.model, stored.Model, "model mismatch: fingerprint trained with different model",
                  "auto-applied stored model");
    reconcileFloat(opt_, "temp", opt_.temp, stored.Temperature,
                   "temperature mismatch: fingerprint trained with different temperature",
                   "auto-applied stored temperature");
    reconcileFloat(opt_, "topp", opt_.topp, stored.TopP, "top_p mismatch: fingerprint trained with different top_p",
                   "auto-applied stored top_p");
    reconcileText(opt_, "promptset", opt_.promptset, stored.PromptSet,
                  "prompt set mismatch: fingerprint trained with different domain prompts",
                  "auto-applied stored prompt set");
    reconcileInt(opt_, "maxtokens", opt_.maxtokens, stored.MaxTokens,
                 "output limit mismatch: fingerprint trained with a different -maxtokens",
                 "auto-applied stored output limit");
    reconcileText(opt_, "reasoning", opt_.reasoning, stored.Reasoning,
                  "reasoning mismatch: fingerprint trained with a different -reasoning",
                  "auto-applied stored reasoning");
    reconcileText(opt_, "openai.api", opt_.openaiAPI, stored.API,
                  "API mismatch: fingerprint trained through a different -openai.api", "auto-applied stored API");
    // The sampling settings go out as training sent them, unless given again.
    opt_.trainedSettings = stored.SentSettings;
}

OrExit<std::vector<AIInteraction>> ModelWorkflow::givenRecords() {
    if (opt_.verifystdin) {
        if (opt_.loadfp.empty()) {
            log::error("verifystdin requires -loadfp");
            return std::unexpected(1);
        }
        log::info("reading verification interactions from stdin (JSONL)");
        auto records = interactions::readInteractionsFromStdin(io_.in);
        if (!records) {
            log::error("verifystdin parse failed", {{"error", records.error()}});
            return std::unexpected(1);
        }
        return std::move(*records);
    }
    if (opt_.probe <= 0) {
        if (opt_.demo) return interactions::demoVerifyData();
        io_.err << "no verification data source given. Use one of:\n"
                << "  1) -loadfp FILE -provider ... (uses saved training prompts)\n"
                << "  2) -probe N -provider ... (with API keys)\n"
                << "  3) -demo (to allow synthetic)\n";
        return std::unexpected(1);
    }
    const auto client = providerClient("probe requires -provider", "");
    if (!client) return std::unexpected(1);
    const auto prompts = probe::domainProbePrompts(opt_.promptset, promptCount(opt_.probe));
    log::info("probing provider", {{"provider", opt_.provider},
                                   {"model", opt_.model},
                                   {"promptset", opt_.promptset},
                                   {"prompts", prompts.size()},
                                   {"workers", opt_.workers}});
    return probeWith(*client, prompts, current_->CryptographicHash, "probe failed");
}

int ModelWorkflow::couldNotCheck(std::string reason) const {
    const core::Headline headline{.verdict = core::Verdict::CouldNotCheck,
                                  .reason = std::move(reason),
                                  .subject = current_ ? reportSubject(opt_, *current_) : opt_.loadfp};
    return core::deliverSummary(opt_.summary, core::markdownHead(model::kModelVerificationRun, headline), 1);
}

int ModelWorkflow::verify() {
    // Checked before any answer is gathered, so no paid call is wasted on a verdict that cannot be reached.
    if (const auto why = model::identityTestBlocker(*current_, settings_); !why.empty()) {
        log::error("identity test unavailable",
                   {{"verdict", std::string(verification::verdictRuleName(*settings_.Verdict))}, {"error", why}});
        return couldNotCheck(core::concat("identity test unavailable: ", why));
    }
    // The library too is read and checked before any answer is paid for.
    std::optional<verification::FingerprintLibrary> library;
    if (!opt_.identify.empty()) {
        auto loaded = model::loadFingerprintLibrary(opt_.identify);
        if (!loaded) {
            log::error("identify directory unusable", {{"dir", opt_.identify}, {"error", loaded.error()}});
            return couldNotCheck(core::concat("identify directory unusable: ", loaded.error().message()));
        }
        library = std::move(*loaded);
    }
    model::AnswerSource answers;
    if (!opt_.loadfp.empty() && !opt_.verifystdin) {
        answers = clientChoice(opt_);
    } else {
        auto gathered = givenRecords();
        if (!gathered) return couldNotCheck("no verification answers (see the log)");
        answers = model::GivenAnswers{.records = std::move(*gathered), .provider = opt_.provider};
    }
    const model::CheckSettings settings{.verifier = settings_,
                                        .promptLimit = opt_.probe,
                                        .workers = workerCount(opt_),
                                        .pacing = probePacing(opt_),
                                        .tolerance = probeTolerance(opt_),
                                        .checkpoint = opt_.checkpoint,
                                        .keptAs = keptAnswersName(opt_),
                                        .showProgress = true,
                                        .followSymlinks = opt_.followSymlinks,
                                        .library = library ? &*library : nullptr};
    model::ModelCheck check = model::checkStored(*current_, settings, std::move(answers), ctx_);
    kept_.push_back(std::move(check.kept));
    // A text report opens with its verdict even when there is none to give;
    // the page and the summary state it too.
    const auto reportNoVerdict = [&](std::string reason) {
        const core::Headline headline{core::Verdict::CouldNotCheck, reason, reportSubject(opt_, *current_)};
        if (!opt_.html.empty())
            if (auto st = core::saveHtmlReport(opt_.html, model::uncheckedPage(headline),
                                               {.followSymlinks = opt_.followSymlinks});
                !st)
                log::error("html report failed", {{"error", st.error()}});
        if (!opt_.json) {
            io_.out << core::headlineLine(headline, opt_.style.colour) << "\n";
            io_.out.flush();
        }
        return couldNotCheck(std::move(reason));
    };
    switch (check.fault) {
        case model::CheckFault::None: break;
        case model::CheckFault::IdentityTest:
            log::error("identity test unavailable",
                       {{"verdict", std::string(verification::verdictRuleName(*settings_.Verdict))},
                        {"error", check.error.message()}});
            return reportNoVerdict(core::concat("identity test unavailable: ", check.error.message()));
        case model::CheckFault::NoPrompts:
            log::error(
                "fingerprint has no saved training prompts \xE2\x80\x94 please regenerate the fingerprint with the "
                "current version",
                {{"fingerprint", opt_.loadfp}});
            return reportNoVerdict("fingerprint has no saved training prompts");
        case model::CheckFault::NoProvider:
            log::error("verification requires -provider to call the model");
            return reportNoVerdict("no -provider to ask");
        case model::CheckFault::Client:
            log::error("client init failed", {{"phase", "verification"}, {"error", check.error}});
            return reportNoVerdict(core::concat("client init: ", check.error.message()));
        case model::CheckFault::Probe:
            log::error("verification probe failed", {{"error", check.error}});
            return reportNoVerdict(core::concat("probe: ", check.error.message()));
        case model::CheckFault::Verify:
            log::error("verification failed", {{"error", check.error}});
            return reportNoVerdict(core::concat("verify: ", check.error.message()));
    }
    if (opt_.json)
        verification::printVerificationJSON(*check.result, io_.out);
    else
        verification::printVerification(*check.result, io_.out, reportSubject(opt_, *current_), opt_.style.colour);
    io_.out.flush();

    const int verdict = check.result->IsAuthentic ? 0 : 2;
    const core::Headline headline = verification::verificationHeadline(*check.result, reportSubject(opt_, *current_));
    const int reported =
        core::deliverSummary(opt_.summary, model::verificationSummary(*check.result, headline), verdict);
    // A page asked for and not written fails the run after the event has
    // gone out; "not authentic" still says so.
    bool htmlFailed = false;
    if (!opt_.html.empty()) {
        if (auto st = core::saveHtmlReport(opt_.html, model::verificationPage(*check.result, headline),
                                           {.followSymlinks = opt_.followSymlinks});
            !st) {
            log::error("html report failed", {{"error", st.error()}});
            htmlFailed = true;
        }
    }
    if (auto st = sink_.Emit(ctx_, check.event); !st) {
        if (!sink_.keepsUndelivered()) {
            log::warn("siem emit failed", {{"error", st.error()}});
        } else {
            // The verdict was promised to the SIEM; a substitution still says so.
            log::error("siem event lost",
                       {{"verdict", verdict == 0 ? "authentic" : "not authentic"}, {"error", st.error()}});
            return verdict == 2 ? 2 : 1;
        }
    }
    // Reported where it was asked to go: the answers have served.
    if (io_.out) discardAnswers();
    return htmlFailed && reported == 0 ? 1 : reported;
}

}  // namespace pemtic::model
