// The real binary against the replay server answering as today's models do:
// prompts without an answer (reasoning that spends the whole output budget,
// refusals), models that take no top_p, Responses-only models and Azure
// deployments. Nothing empty ever reaches a saved fingerprint.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "core/json/json_read.hpp"
#include "support/corpus.hpp"
#include "support/replay_server.hpp"
#include "support/run_process.hpp"
#include "support/schema_check.hpp"
#include "support/temp_dir.hpp"
#include "support/text_search.hpp"

namespace pt = pemtic::testing;
using pemtic::testing::contains;
using pt::ProcessResult;
using pt::ReplayServer;

namespace {

std::string corpus(const std::string& model) { return std::string(PEMTIC_CORPUS_DIR) + "/" + model + ".jsonl"; }

class TodaysProviderRuns : public ::testing::Test {
protected:
    std::string path(const std::string& name) const { return dir_.file(name); }

    // The first n single-line prompts of the corpus, one per line.
    std::string promptFile(std::size_t n) {
        if (prompts_.empty()) prompts_ = pt::writeCorpusPromptFile(path("prompts.txt"), n);
        return path("prompts.txt");
    }

    // A file naming the first n prompts, for --no-answer-prompts.
    std::string firstPrompts(std::size_t n) {
        std::ofstream out(path("unanswered.txt"));
        for (std::size_t i = 0; i < n; ++i) out << prompts_[i] << "\n";
        return path("unanswered.txt");
    }

    ProcessResult run(const std::vector<std::string>& args, const char* key = nullptr) const {
        pt::ProcessOptions opts;
        if (key != nullptr)
            opts.env["OPENAI_API_KEY"] = key;
        else
            opts.env["OPENAI_API_KEY"] = std::nullopt;
        opts.workDir = dir_.path().string();
        return pt::runProcess(pt::pemticBinary(), args, opts);
    }

    std::vector<std::string> trainArgs(const std::string& provider, const std::string& endpoint,
                                       std::vector<std::string> extra = {}) {
        std::vector<std::string> args = {
            "-provider",      provider,      "-endpoint",    endpoint,        "-model",
            "gpt-5.5",        "-promptfile", promptFile(60), "-workers",      "8",
            "-analysegenome", "60",          "-savefp",      path("fp.json"), "-trainonly"};
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    }

    nlohmann::json savedFingerprint() const {
        std::ifstream in(path("fp.json"));
        auto fp = pemtic::core::parseFirstJsonValue(std::string(std::istreambuf_iterator<char>(in), {}));
        return fp ? *fp : nlohmann::json();
    }

    // Every request the server received, as captured.
    std::vector<nlohmann::json> captured() const {
        std::vector<nlohmann::json> out;
        std::ifstream in(path("capture.jsonl"));
        for (std::string line; std::getline(in, line);)
            if (auto j = pemtic::core::parseJson(line)) out.push_back(*j);
        return out;
    }

    pt::TempDir dir_;
    std::vector<std::string> prompts_;
};

TEST_F(TodaysProviderRuns, TooManyEmptyAnswersFailTheRunWithTheReason) {
    promptFile(60);
    // 12 of 60 (20 %) spend the whole output budget on reasoning.
    ReplayServer server(corpus("gpt4_0613"), {"--no-answer", "length", "--no-answer-prompts", firstPrompts(12)});
    auto r = run(trainArgs("openai_compat", server.endpoint()));
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_TRUE(contains(r.err,
                         "of 60 prompts got no answer, more than -probe.max-failed 10% allows; commonest "
                         "reason: length"))
        << r.err;
    EXPECT_TRUE(contains(r.err, "went to reasoning: lower -reasoning or raise -maxtokens")) << r.err;
    EXPECT_FALSE(std::ifstream(path("fp.json")).good());
}

TEST_F(TodaysProviderRuns, AFewEmptyAnswersAreLeftOutAndSaidSo) {
    promptFile(60);
    ReplayServer server(corpus("gpt4_0613"), {"--no-answer", "refusal", "--no-answer-prompts", firstPrompts(2)});
    auto r = run(trainArgs("openai_compat", server.endpoint(), {"-checkpoint", path("cp.jsonl")}));
    ASSERT_EQ(r.status, 0) << r.err;
    // The checkpoint shows both, with their reason.
    const std::string lines = pt::readFile(path("cp.jsonl"));
    EXPECT_EQ(pt::schemaProblems("interaction.schema.json", lines, pt::Documents::OnePerLine), "");
    std::size_t refusals = 0;
    for (std::size_t at = 0; (at = lines.find("\"no_answer\":\"refusal\"", at)) != std::string::npos; ++at) ++refusals;
    EXPECT_EQ(refusals, 2u);
    EXPECT_TRUE(contains(r.err,
                         "msg=\"probe finished without some answers; those prompts are left out\" "
                         "answered=58 unanswered=2 total=60 reasons=\"refusal 2\""))
        << r.err;
    const nlohmann::json fp = savedFingerprint();
    ASSERT_TRUE(fp.is_object());
    EXPECT_EQ(fp["sample_size"], 58);
    ASSERT_EQ(fp["training_prompts"].size(), 58u);
    const std::set<std::string> trained(fp["training_prompts"].begin(), fp["training_prompts"].end());
    EXPECT_FALSE(trained.contains(prompts_[0]));
    EXPECT_FALSE(trained.contains(prompts_[1]));
    EXPECT_EQ(fp["answer_features"]["rows"].size(), 58u);
}

TEST_F(TodaysProviderRuns, EmptyAnswersFromStandardInputAreLeftOut) {
    // Interactions gathered elsewhere, three of them without text.
    std::string lines;
    std::ifstream in(corpus("gpt4_0613"));
    std::string line;
    for (int i = 0; i < 53 && std::getline(in, line); ++i) {
        auto rec = *pemtic::core::parseJson(line);
        if (i < 3) rec["response"] = i == 0 ? "" : " \n ";
        lines += rec.dump() + "\n";
    }
    pt::ProcessOptions opts;
    opts.stdinText = lines;
    opts.workDir = dir_.path().string();
    auto r = pt::runProcess(pt::pemticBinary(), {"-trainstdin", "-savefp", path("fp.json"), "-trainonly"}, opts);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(contains(r.err, "msg=\"answers without text left out\" source=\"training answers\" left_out=3 kept=50"))
        << r.err;
    EXPECT_EQ(savedFingerprint()["sample_size"], 50);
}

TEST_F(TodaysProviderRuns, AFingerprintOfNothingIsNeverMadeOrPassed) {
    promptFile(60);
    {
        ReplayServer empty(corpus("gpt4_0613"), {"--no-answer", "stop"});
        auto r = run(trainArgs("openai_compat", empty.endpoint()));
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_FALSE(std::ifstream(path("fp.json")).good());
    }
    // A real fingerprint, then the model behind the endpoint stops answering.
    {
        ReplayServer good(corpus("gpt4_0613"));
        ASSERT_EQ(run(trainArgs("openai_compat", good.endpoint())).status, 0);
    }
    ReplayServer empty(corpus("gpt4_0613"), {"--no-answer", "stop"});
    for (const char* verdict : {"score", "test"}) {
        SCOPED_TRACE(verdict);
        auto r = run({"-loadfp", path("fp.json"), "-endpoint", empty.endpoint(), "-workers", "8", "-verdict", verdict});
        EXPECT_EQ(r.status, 1) << r.out << r.err;  // could not check, never "not authentic" nor a pass
        EXPECT_TRUE(contains(r.err, "msg=\"verification probe failed\"")) << r.err;
    }
}

TEST_F(TodaysProviderRuns, TopPIsLeftOutForOpenAIsOwnAPI) {
    // GPT-5-class models refuse top_p at any value; the README's own example.
    ReplayServer server(corpus("gpt4_0613"), {"--refuse-param", "top_p", "--capture", path("capture.jsonl")});
    auto r = run(trainArgs("openai", server.endpoint(), {"-temp", "1"}), "sk-test");
    ASSERT_EQ(r.status, 0) << r.err;
    const auto sent = captured();
    ASSERT_EQ(sent.size(), 60u);
    for (const auto& request : sent) {
        EXPECT_FALSE(request["body"].contains("top_p"));
        EXPECT_FALSE(request["body"].contains("temperature"));  // 1, the default, goes unsaid too
        EXPECT_EQ(request["body"]["max_completion_tokens"], 1024);
    }
    EXPECT_EQ(savedFingerprint()["training_params"]["sent_settings"], nlohmann::json::array({"max_completion_tokens"}));

    // A top_p the user asks for is sent, and the refusal says what to drop.
    auto asked = run(trainArgs("openai", server.endpoint(), {"-temp", "1", "-topp", "0.9"}), "sk-test");
    EXPECT_EQ(asked.status, 1);
    EXPECT_TRUE(contains(asked.err, ": model \\\"gpt-5.5\\\" takes no top_p: drop -topp (openai-compat http 400: "))
        << asked.err;
}

TEST_F(TodaysProviderRuns, ResponsesOnlyModelTrainsAndVerifiesThroughTheResponsesAPI) {
    ReplayServer server(corpus("gpt4_0613"), {"--responses-only", "1", "--capture", path("capture.jsonl")});
    const std::string responses = "http://127.0.0.1:" + std::to_string(server.port()) + "/v1/responses";
    // On chat, the refusal names the option and the URL that work.
    auto chat = run(trainArgs("openai", server.endpoint()), "sk-test");
    EXPECT_EQ(chat.status, 1);
    EXPECT_TRUE(
        contains(chat.err, "speaks only the Responses API: run with -openai.api responses and -endpoint " + responses))
        << chat.err;

    auto trained =
        run(trainArgs("openai", responses, {"-openai.api", "responses", "-reasoning", "low", "-maxtokens", "2048"}),
            "sk-test");
    ASSERT_EQ(trained.status, 0) << trained.err;
    EXPECT_EQ(pt::schemaProblems("model-fingerprint.schema.json", pt::readFile(path("fp.json"))), "");
    const nlohmann::json params = savedFingerprint()["training_params"];
    EXPECT_EQ(params["api"], "responses");
    EXPECT_EQ(params["reasoning"], "low");
    EXPECT_EQ(params["max_tokens"], 2048);

    // Verification asks the same way, through the same API, with nothing on the command line.
    auto verified = run({"-loadfp", path("fp.json"), "-workers", "8"}, "sk-test");
    EXPECT_EQ(verified.status, 0) << verified.err;
    std::size_t viaResponses = 0;
    for (const auto& request : captured()) {
        if (request["path"] != "/v1/responses") continue;
        ++viaResponses;
        EXPECT_EQ(request["body"]["reasoning"]["effort"], "low");
        EXPECT_EQ(request["body"]["max_output_tokens"], 2048);
        EXPECT_EQ(request["body"]["store"], false);
    }
    EXPECT_EQ(viaResponses, 120u);  // training and verification
}

TEST_F(TodaysProviderRuns, AzureReasoningDeploymentWorksWithProviderOpenAI) {
    ReplayServer server(corpus("gpt4_0613"), {"--require-api-key", "az-key", "--refuse-param", "max_tokens",
                                              "--capture", path("capture.jsonl")});
    const std::string deployment = "http://127.0.0.1:" + std::to_string(server.port()) +
                                   "/openai/deployments/o4-mini/chat/completions?api-version=2024-12-01-preview";
    // A reasoning deployment refuses max_tokens; the message names a combination that works.
    auto compat = run(trainArgs("openai_compat", deployment, {"-azure"}), "az-key");
    EXPECT_EQ(compat.status, 1);
    EXPECT_TRUE(contains(compat.err,
                         "does not take max_tokens: run with -provider openai -azure, which sends "
                         "max_completion_tokens"))
        << compat.err;
    auto r = run(trainArgs("openai", deployment, {"-azure"}), "az-key");
    ASSERT_EQ(r.status, 0) << r.err;
    for (const auto& request : captured()) EXPECT_EQ(request["auth"], "api-key");
}

}  // namespace
