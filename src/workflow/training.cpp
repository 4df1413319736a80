// Training phase: choose the source of training interactions, build the
// fingerprint and register it; then the save step shared with loading.

#include "core/format.hpp"
#include "core/log.hpp"
#include "engine/fingerprint_file.hpp"
#include "probe/probe_runner.hpp"
#include "probe/prompt_file.hpp"
#include "probe/prompt_sets.hpp"
#include "providers/client_factory.hpp"
#include "workflow/model_workflow.hpp"
#include "workflow/options_util.hpp"

namespace pemtic::workflow {

namespace log = core::log;
using interactions::AIInteraction;

ModelWorkflow::ModelWorkflow(Options options, const verification::VerifierSettings& settings, siem::SIEMSink& sink,
                             core::Context ctx, Streams io)
    : opt_(std::move(options)),
      sink_(sink),
      ctx_(std::move(ctx)),
      io_(io),
      generator_(engine::NewTrelkGenerator()),
      verifier_(verification::NewAIVerifier()) {
    verifier_.setSettings(settings);
}

int ModelWorkflow::run() {
    if (auto end = opt_.loadfp.empty() ? train() : load()) return *end;
    if (auto end = saveAndMaybeStop()) return *end;
    return verify();
}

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
    if (tooFewForTraining(generator_, records->size())) return 1;
    return complete(trainedModelID(opt_), *records, true);
}

std::optional<int> ModelWorkflow::trainOnDemo() {
    const auto records = interactions::demoTrainingData();
    log::info("generating demo fingerprint", {{"interactions", records.size()}});
    return complete("gpt-4-test", records, false);
}

std::unique_ptr<providers::AIClient> ModelWorkflow::providerClient(std::string_view phase) const {
    auto client =
        providers::buildClientStrict(opt_.provider, opt_.endpoint, opt_.model, opt_.azure, opt_.temp, opt_.topp);
    if (client) return std::move(*client);
    if (phase.empty())
        log::error("client init failed", {{"error", client.error()}});
    else
        log::error("client init failed", {{"phase", phase}, {"error", client.error()}});
    return nullptr;
}

std::optional<int> ModelWorkflow::trainByProbing() {
    if (opt_.provider.empty()) {
        log::error("analysegenome requires -provider");
        return 1;
    }
    const auto client = providerClient("analysegenome");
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
    log::info(
        "genome analysis starting",
        {{"provider", opt_.provider}, {"model", opt_.model}, {"prompts", prompts.size()}, {"workers", opt_.workers}});
    auto records = probe::probeProvider(ctx_, *client, prompts, workerCount(opt_), opt_.checkpoint);
    if (records.error) {
        log::error("analysegenome probe failed", {{"error", *records.error}});
        return 1;
    }
    if (tooFewForTraining(generator_, records.records.size())) return 1;
    return complete(trainedModelID(opt_), records.records, true);
}

std::optional<int> ModelWorkflow::complete(const std::string& modelID, const std::vector<AIInteraction>& records,
                                           bool withParams) {
    auto fp = generator_.GenerateFingerprint(modelID, records);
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
        params.MaxTokens = 1024;
        params.Provider = opt_.provider;
        params.Model = opt_.model;
        params.PromptSet = opt_.promptset;
        fp->Params = params;
    }
    current_ = std::make_shared<const engine::TrelkFingerprint>(std::move(*fp));
    log::info("fingerprint trained", {{"model", current_->ModelID},
                                      {"confidence", core::strformat("%.1f%%", current_->ConfidenceScore)},
                                      {"samples", current_->SampleSize},
                                      {"hash_prefix", current_->CryptographicHash.substr(0, 16)}});
    verifier_.RegisterFingerprint(current_);
    return std::nullopt;
}

std::optional<int> ModelWorkflow::saveAndMaybeStop() {
    if (!opt_.savefp.empty()) {
        if (auto st = engine::SaveFingerprintToFile(*current_, opt_.savefp); !st)
            log::warn("save fingerprint failed", {{"error", st.error()}});
    }
    if (opt_.trainonly) {
        log::info("train-only mode: fingerprint saved, skipping verification");
        return 0;
    }
    return std::nullopt;
}

}  // namespace pemtic::workflow
