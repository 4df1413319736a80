#pragma once
// The model workflow: train a fingerprint (or load a stored one), optionally
// save it, then verify the model against it, print the report, emit the
// event and decide the exit status.

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/context.hpp"
#include "model/engine/fingerprint.hpp"
#include "model/engine/generator.hpp"
#include "model/interactions/interaction.hpp"
#include "model/probe/kept_answers.hpp"
#include "model/providers/ai_client.hpp"
#include "model/run/options.hpp"
#include "model/verification/verifier.hpp"
#include "siem/sink.hpp"

namespace pemtic::model {

// What a report's headline is about: "openai gpt-4o", or the fingerprint's
// model id when no model is named.
std::string reportSubject(const Options& opt, const engine::TrelkFingerprint& fp);

// A value, or the exit status the run ends with (its cause already logged).
template <typename T>
using OrExit = std::expected<T, int>;

class ModelWorkflow {
public:
    ModelWorkflow(Options options, const verification::VerifierSettings& settings, siem::SIEMSink& sink,
                  core::Context ctx, Streams io);

    // The exit status: 0 authentic (or train-only), 1 failure, 2 not authentic.
    int run();
    [[nodiscard]] const core::Context& context() const { return ctx_; }
    // The option values as reconciliation left them.
    [[nodiscard]] const Options& options() const { return opt_; }

private:
    // Each phase returns an exit status to end with, or nothing to go on.
    std::optional<int> train();
    std::optional<int> trainFromStdin();
    std::optional<int> trainOnDemo();
    std::optional<int> trainByProbing();
    std::optional<int> complete(const std::string& modelID, const std::vector<interactions::AIInteraction>& records,
                                bool withParams);
    // The client the provider options describe, or nullptr after logging
    // noProviderMessage (no -provider) or "client init failed" (with the
    // phase, when one is named).
    std::unique_ptr<providers::AIClient> providerClient(std::string_view noProviderMessage,
                                                        std::string_view phase) const;
    // The answers to prompts; a failed probe run logs failureMessage. A
    // training probe (verifiedHash absent) and a verification of the
    // fingerprint with that hash take different answers from the checkpoint.
    OrExit<std::vector<interactions::AIInteraction>> probeWith(const providers::AIClient& client,
                                                               const std::vector<std::string>& prompts,
                                                               std::optional<std::string> verifiedHash,
                                                               std::string_view failureMessage);
    std::optional<int> load();
    void reconcile(const engine::TrainingParams& stored);
    std::optional<int> saveAndMaybeStop();
    int verify();
    // Ends a verification that reached no verdict with status 1, its reason
    // appended to the summary file.
    int couldNotCheck(std::string reason) const;
    // The answers of the sources other than the stored prompts: standard
    // input, the demo data or a probe of the prompt set.
    OrExit<std::vector<interactions::AIInteraction>> givenRecords();

    Options opt_;
    siem::SIEMSink& sink_;
    core::Context ctx_;
    Streams io_;
    verification::VerifierSettings settings_;
    engine::TrelkGenerator generator_;
    // The fingerprint trained or loaded, which the model is verified against.
    std::optional<engine::TrelkFingerprint> current_;
    // Wire names of the generation settings the training probe sent.
    std::vector<std::string> sentSettings_;
    // The answers the run's probes paid for, on disk until the fingerprint is
    // saved or the verdict reported (discardAnswers); whatever is still here
    // when the run ends stays on disk, its path logged.
    std::vector<probe::KeptAnswers> kept_;
    void discardAnswers();
};

}  // namespace pemtic::model
