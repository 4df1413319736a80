// Training phase: choose the source of training interactions, build the
// fingerprint and register it; then the save step shared with loading.

#include "core/base/log.hpp"
#include "core/base/redaction.hpp"
#include "core/http/url.hpp"
#include "core/report/html_file.hpp"
#include "core/report/markdown_headline.hpp"
#include "core/text/format.hpp"
#include "model/engine/fingerprint_file.hpp"
#include "model/probe/probe_runner.hpp"
#include "model/probe/prompt_file.hpp"
#include "model/probe/prompt_sets.hpp"
#include "model/providers/client_factory.hpp"
#include "model/providers/provider_table.hpp"
#include "model/run/check_stored.hpp"
#include "model/run/html_pages.hpp"
#include "model/run/model_workflow.hpp"
#include "model/run/options_util.hpp"
#include "model/verification/verdict_headline.hpp"

namespace pemtic::model {

namespace log = core::log;
using interactions::AIInteraction;

std::optional<int> ModelWorkflow::train() {
    if (opt_.trainstdin) return trainFromStdin();
    if (opt_.analysegenome <= 0) {
        if (opt_.demo) return trainOnDemo();
        io_.err << "no -loadfp provided. Train with real data using either:\n"
                << "  -analysegenome N -provider ... [-endpoint ...] -model ... [-modelid ...]\n"
                << "  -trainstdin (and pipe JSONL AIInteraction lines into stdin)\n"
                << "  -demo (to allow synthetic)\n";
        return 1;
    }
    return trainByProbing();
}

namespace {

std::string trainedModelID(const Options& opt) {
    if (!opt.modelid.empty()) return opt.modelid;
    if (!opt.model.empty()) return opt.model;
    return "unknown-model";
}

// The endpoint as a fingerprint may keep it: a URL's user and password are
// removed, and a query value that looks secret is stored redacted (keys come
// from the environment at verification time; give -endpoint for such a URL).
std::string storableEndpoint(const std::string& endpoint) {
    if (endpoint.empty()) return {};
    auto url = core::parseUrl(endpoint);
    if (!url) {
        log::warn("training endpoint not stored", {{"error", url.error()}});
        return {};
    }
    std::string kept = endpoint;
    if (!url->userinfo.empty()) {
        url->userinfo.clear();
        kept = url->toString();
    }
    kept = core::redact(kept);
    if (kept != endpoint) log::warn("training endpoint stored without its credentials", {{"endpoint", kept}});
    return kept;
}

bool tooFewForTraining(const engine::TrelkGenerator& gen, std::size_t got) {
    if (got >= static_cast<std::size_t>(gen.minSamplesTraining())) return false;
    log::error("insufficient training samples", {{"need", gen.minSamplesTraining()}, {"got", got}});
    return true;
}

}  // namespace

std::optional<int> ModelWorkflow::trainFromStdin() {
    log::info("reading training interactions from stdin (JSONL)");
    auto records = interactions::readInteractionsFromStdin(io_.in);
    if (!records) {
        log::error("trainstdin parse failed", {{"error", records.error()}});
        return 1;
    }
    *records = model::withoutBlankAnswers(std::move(*records), "training answers");
    if (tooFewForTraining(generator_, records->size())) return 1;
    return complete(trainedModelID(opt_), *records, true);
}

std::optional<int> ModelWorkflow::trainOnDemo() {
    const auto records = interactions::demoTrainingData();
    log::info("generating demo fingerprint", {{"interactions", records.size()}});
    return complete("gpt-4-test", records, false);
}

std::optional<int> ModelWorkflow::trainByProbing() {
    const auto client = providerClient("analysegenome requires -provider", "analysegenome");
    if (!client) return 1;
    std::vector<std::string> prompts;
    if (!opt_.promptfile.empty()) {
        auto loaded = probe::loadPromptsFromFile(opt_.promptfile);
        if (!loaded) {
            log::error("load prompt file failed", {{"error", loaded.error()}});
            return 1;
        }
        prompts = std::move(*loaded);
        log::info("loaded custom prompts", {{"file", opt_.promptfile}, {"count", prompts.size()}});
    } else {
        prompts = probe::domainProbePrompts(opt_.promptset, promptCount(opt_.analysegenome));
        log::info("using prompt set", {{"domain", opt_.promptset}, {"count", prompts.size()}});
    }
    // Each answer is paid for: a run that cannot reach the minimum is refused before the first call.
    if (const auto need = static_cast<std::size_t>(generator_.minSamplesTraining()); prompts.size() < need) {
        log::error(
            "too few prompts for training, nothing was sent",
            {{"prompts", prompts.size()},
             {"need", need},
             {"fix", opt_.promptfile.empty() ? core::concat("give -analysegenome ", std::to_string(need), " or more")
                                             : core::concat("give a -promptfile with at least ", std::to_string(need),
                                                            " prompts, one per line")}});
        return 1;
    }
    log::info(
        "genome analysis starting",
        {{"provider", opt_.provider}, {"model", opt_.model}, {"prompts", prompts.size()}, {"workers", opt_.workers}});
    auto records = probeWith(*client, prompts, std::nullopt, "analysegenome probe failed");
    if (!records) return records.error();
    if (tooFewForTraining(generator_, records->size())) return 1;
    sentSettings_ = client->SentSettings();
    return complete(trainedModelID(opt_), *records, true);
}

std::optional<int> ModelWorkflow::complete(const std::string& modelID, const std::vector<AIInteraction>& records,
                                           bool withParams) {
    // With the answer features in training-prompt order, so a later verification can pair answers by prompt.
    auto fp = generator_.GenerateTrainingFingerprint(modelID, records);
    if (!fp) {
        log::error("generate fingerprint failed", {{"error", fp.error()}});
        return 1;
    }
    std::vector<std::string> prompts;
    prompts.reserve(records.size());
    for (const auto& r : records) prompts.push_back(r.Prompt);
    fp->TrainingPrompts = std::move(prompts);
    if (withParams) {
        engine::TrainingParams params;
        params.Temperature = opt_.temp;
        params.TopP = opt_.topp;
        params.MaxTokens = maxTokens(opt_);
        if (opt_.reasoning != "default") params.Reasoning = opt_.reasoning;
        if (opt_.openaiAPI != "chat" && (opt_.provider == "openai" || opt_.provider == "openai_compat"))
            params.API = opt_.openaiAPI;
        params.Provider = opt_.provider;
        // The model asked, also when it was the provider's default: a later
        // default must not change what a verification asks.
        params.Model = opt_.model;
        if (params.Model.empty() && !opt_.trainstdin)
            if (const auto* row = providers::findProvider(opt_.provider)) params.Model = std::string(row->defaultModel);
        params.PromptSet = opt_.promptset;
        params.Endpoint = storableEndpoint(opt_.endpoint);
        params.SentSettings = sentSettings_;
        fp->Params = params;
    }
    current_ = std::move(*fp);
    log::info("fingerprint trained", {{"model", current_->ModelID},
                                      {"confidence", core::strformat("%.1f%%", current_->ConfidenceScore)},
                                      {"samples", current_->SampleSize},
                                      {"hash_prefix", current_->CryptographicHash.substr(0, 16)}});
    return std::nullopt;
}

std::optional<int> ModelWorkflow::saveAndMaybeStop() {
    if (!opt_.savefp.empty()) {
        // A fingerprint asked for and not written fails the run, with or
        // without -trainonly: an unattended caller must not find it missing
        // later. The answers stay kept on disk.
        if (auto st = engine::SaveFingerprintToFile(*current_, opt_.savefp, {.followSymlinks = opt_.followSymlinks});
            !st) {
            log::error("save fingerprint failed", {{"error", st.error()}});
            return 1;
        }
        // The fingerprint holds what the training answers were paid for.
        discardAnswers();
    }
    if (opt_.trainonly) {
        if (!opt_.html.empty()) {
            const auto page = model::trainingPage(*current_, verification::trainedHeadline(*current_, opt_.savefp));
            if (auto st = core::saveHtmlReport(opt_.html, page, {.followSymlinks = opt_.followSymlinks}); !st) {
                log::error("html report failed", {{"error", st.error()}});
                return 1;
            }
        }
        log::info(opt_.savefp.empty() ? "train-only mode: fingerprint not saved (no -savefp), skipping verification"
                                      : "train-only mode: fingerprint saved, skipping verification");
        // A run that only trains reports a new fingerprint; a JSON run's output stays empty.
        const core::Headline trained = verification::trainedHeadline(*current_, opt_.savefp);
        if (!opt_.json) {
            io_.out << core::headlineLine(trained, opt_.style.colour) << "\n";
            io_.out.flush();
        }
        // The summary states a fingerprint trained by this run.
        if (!opt_.loadfp.empty()) return 0;
        return core::deliverSummary(opt_.summary, core::markdownHead("model training", trained), 0);
    }
    return std::nullopt;
}

}  // namespace pemtic::model
