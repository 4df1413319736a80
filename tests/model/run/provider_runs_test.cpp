// The real binary against the replay server playing a provider of today:
// rate limits with Retry-After, a model it does not serve, its model list,
// and the answers of a failed or interrupted run kept for resuming.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/json/json_read.hpp"
#include "support/corpus.hpp"
#include "support/replay_server.hpp"
#include "support/run_process.hpp"
#include "support/temp_dir.hpp"
#include "support/text_search.hpp"

namespace pt = pemtic::testing;
using pemtic::testing::contains;
using pemtic::testing::lineCount;
using pt::ProcessResult;
using pt::ReplayServer;

namespace {

std::string corpus(const std::string& model) { return std::string(PEMTIC_CORPUS_DIR) + "/" + model + ".jsonl"; }

class ProviderRuns : public ::testing::Test {
protected:
    std::string path(const std::string& name) const { return dir_.file(name); }

    // The first n single-line prompts of the corpus, one per line, written once.
    std::string promptFile(std::size_t n) {
        if (prompts_.empty()) prompts_ = pt::writeCorpusPromptFile(path("prompts.txt"), n);
        return path("prompts.txt");
    }

    // The binary run inside the test's own folder, where kept answers land.
    ProcessResult run(const std::vector<std::string>& args) const {
        pt::ProcessOptions opts;
        opts.env["OPENAI_API_KEY"] = std::nullopt;
        opts.workDir = dir_.path().string();
        return pt::runProcess(pt::pemticBinary(), args, opts);
    }

    std::vector<std::string> trainArgs(const ReplayServer& server, const std::string& workers,
                                       std::vector<std::string> extra = {}) {
        std::vector<std::string> args = {"-provider", "openai_compat", "-endpoint",      server.endpoint(),
                                         "-model",    "gpt4",          "-promptfile",    promptFile(50),
                                         "-workers",  workers,         "-analysegenome", "50",
                                         "-savefp",   path("fp.json"), "-trainonly"};
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    }

    std::vector<std::string> keptFiles() const {
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(dir_.path()))
            if (e.path().filename().string().starts_with("pemtic-answers-")) out.push_back(e.path().string());
        return out;
    }

    pt::TempDir dir_;
    std::vector<std::string> prompts_;
};

}  // namespace

TEST_F(ProviderRuns, RateLimitedRunWaitsAsAskedAndSucceeds) {
    // The first three requests get 429 with "Retry-After: 1".
    ReplayServer server(corpus("gpt4_0613"), {"--fail-first", "3", "--retry-after", "1"});
    const auto start = std::chrono::steady_clock::now();
    auto r = run(trainArgs(server, "1"));
    const auto took = std::chrono::steady_clock::now() - start;
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(contains(r.err,
                         "msg=\"probe retry\" prompt=1 attempt=3 error=\"openai-compat http 429: "
                         "{\\\"error\\\":{\\\"message\\\":\\\"injected failure\\\"}}\" backoff=1s "
                         "retry_after=1s"))
        << r.err;
    EXPECT_GE(took, std::chrono::seconds(3));
    EXPECT_TRUE(keptFiles().empty());  // a run that succeeds leaves nothing behind
}

TEST_F(ProviderRuns, FailedRunKeepsItsAnswersAndResumes) {
    promptFile(50);
    const std::string stuck = prompts_[4];
    std::vector<std::string> kept;
    {
        ReplayServer limited(corpus("gpt4_0613"), {"--fail-prompt", stuck});
        auto r = run(trainArgs(limited, "1"));
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_TRUE(contains(r.err, "error=\"prompt 5 (after retries): openai-compat http 429: ")) << r.err;
        kept = keptFiles();
        ASSERT_EQ(kept.size(), 1u) << r.err;
        EXPECT_TRUE(contains(r.err, "msg=\"probe answers kept; run again with -checkpoint to resume\" file=" +
                                        std::filesystem::path(kept[0]).filename().string() + " answers=4"))
            << r.err;
    }
    EXPECT_EQ(lineCount(kept[0]), 4u);
    struct stat st {};
    ASSERT_EQ(::stat(kept[0].c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    const std::string asked = path("asked.jsonl");
    ReplayServer server(corpus("gpt4_0613"), {"--log", asked});
    auto resumed = run(trainArgs(server, "4", {"-checkpoint", kept[0]}));
    ASSERT_EQ(resumed.status, 0) << resumed.err;
    EXPECT_EQ(lineCount(asked), 46u);  // only the prompts without an answer

    // The fingerprint says which generation settings the requests carried.
    std::ifstream fp(path("fp.json"));
    auto saved = pemtic::core::parseFirstJsonValue(std::string(std::istreambuf_iterator<char>(fp), {}));
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ((*saved)["training_params"]["sent_settings"],
              nlohmann::json::array({"max_tokens", "temperature", "top_p"}));
}

TEST_F(ProviderRuns, InterruptedRunKeepsItsAnswers) {
    std::size_t saved = 0;
    std::string file;
    {
        ReplayServer slow(corpus("gpt4_0613"), {"--latency-ms", "150"});
        pt::ProcessOptions opts;
        opts.env["OPENAI_API_KEY"] = std::nullopt;
        opts.workDir = dir_.path().string();
        // Interrupted once some answers are in the file that keeps them.
        auto r = pt::interruptWhen(
            pt::pemticBinary(), trainArgs(slow, "2"),
            [&] {
                const auto files = keptFiles();
                return files.size() == 1 && lineCount(files[0]) >= 3;
            },
            opts);
        EXPECT_EQ(r.status, 130) << r.err;  // 128 + SIGINT
        const auto files = keptFiles();
        ASSERT_EQ(files.size(), 1u) << r.err;
        file = files[0];
        saved = lineCount(file);
    }
    ASSERT_GT(saved, 0u);
    ASSERT_LT(saved, 50u);
    const std::string asked = path("asked.jsonl");
    ReplayServer server(corpus("gpt4_0613"), {"--log", asked});
    auto resumed = run(trainArgs(server, "8", {"-checkpoint", file}));
    ASSERT_EQ(resumed.status, 0) << resumed.err;
    EXPECT_EQ(lineCount(asked), 50u - saved);
}

TEST_F(ProviderRuns, UnknownModelStopsAtTheFirstPrompt) {
    const std::string asked = path("asked.jsonl");
    ReplayServer server(corpus("gpt4_0613"), {"--models", "gpt-5.5,gpt-5.5-mini", "--log", asked});
    auto r = run(trainArgs(server, "1"));
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(contains(r.err, "error=\"prompt 1: model \\\"gpt4\\\" not found at " + server.endpoint() +
                                    "; see -listmodels (openai-compat http 404: "))
        << r.err;
    EXPECT_EQ(lineCount(asked), 1u);  // one paid call, no retries
}

// A refused key is the same for every request: one call, a message naming
// the variable and the endpoint, never a retry per worker.
TEST_F(ProviderRuns, RefusedKeyStopsAtTheFirstPromptAndNamesTheVariable) {
    ReplayServer server(corpus("gpt4_0613"), {"--require-key", "right"});
    pt::ProcessOptions opts;
    opts.env["OPENAI_API_KEY"] = "wrong";
    auto r = pt::runProcess(pt::pemticBinary(), trainArgs(server, "1"), opts);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(contains(r.err, "error=\"prompt 1: " + server.endpoint() +
                                    " refused the API key (HTTP 401): check OPENAI_API_KEY (openai-compat http 401: "))
        << r.err;
    EXPECT_FALSE(contains(r.err, "probe retry")) << r.err;  // one worker, one call
}

TEST_F(ProviderRuns, ListModelsPrintsOnePerLine) {
    ReplayServer server(corpus("gpt4_0613"), {"--models", "gpt-5.5,gpt-5.5-mini"});
    auto r = run({"-provider", "openai_compat", "-endpoint", server.endpoint(), "-listmodels"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "gpt-5.5\ngpt-5.5-mini\n");

    auto bad =
        run({"-provider", "openai_compat", "-endpoint", "http://127.0.0.1:1/v1/chat/completions", "-listmodels"});
    EXPECT_EQ(bad.status, 1);
    EXPECT_TRUE(bad.out.empty());
    EXPECT_TRUE(contains(bad.err, "msg=\"list models failed\" provider=openai_compat error=\"get ")) << bad.err;
}

TEST_F(ProviderRuns, AnswersStayOnDiskUntilWhatTheyWerePaidForIsSavedAndReported) {
    pt::writeFile(path("plain"), "not a directory");
    const std::string asked = path("asked.jsonl");
    ReplayServer server(corpus("gpt4_0613"), {"--log", asked});
    // Runs through a shell, so standard output can go where it cannot be written.
    const auto runUnder = [&](std::vector<std::string> args, const std::string& redirect) {
        args.insert(args.begin(), {"-c", "exec \"$0\" \"$@\"" + redirect, pt::pemticBinary()});
        pt::ProcessOptions opts;
        opts.env["OPENAI_API_KEY"] = std::nullopt;
        opts.workDir = dir_.path().string();
        return pt::runProcess("/bin/sh", args, opts);
    };
    const auto keptAfterFailure = [&](const pt::ProcessResult& failed) {
        EXPECT_EQ(failed.status, 1) << failed.err;
        EXPECT_TRUE(contains(failed.err, "msg=\"probe answers kept; run again with -checkpoint to resume\""))
            << failed.err;
        const auto kept = keptFiles();
        EXPECT_EQ(kept.size(), 1u) << failed.err;
        if (!kept.empty()) {
            EXPECT_EQ(lineCount(kept[0]), 50u);
        }
        return kept.empty() ? std::string() : kept[0];
    };

    // The probe succeeded, the save did not.
    auto train = trainArgs(server, "8");
    train[std::find(train.begin(), train.end(), "-savefp") - train.begin() + 1] = path("plain/fp.json");
    const std::string kept = keptAfterFailure(runUnder(train, ""));
    ASSERT_FALSE(kept.empty());
    const std::size_t before = lineCount(asked);
    auto resumed = run(trainArgs(server, "8", {"-checkpoint", kept}));
    ASSERT_EQ(resumed.status, 0) << resumed.err;
    EXPECT_FALSE(contains(resumed.err, "probe answers kept")) << resumed.err;
    EXPECT_EQ(lineCount(asked), before);  // nothing bought twice
    std::filesystem::remove(kept);

    // The verification's answers came, its report could not be written.
    const std::string unreported =
        keptAfterFailure(runUnder({"-loadfp", path("fp.json"), "-workers", "8"}, " > /dev/full"));
    std::filesystem::remove(unreported);

    auto fine = run({"-loadfp", path("fp.json"), "-workers", "8"});
    EXPECT_EQ(fine.status, 0) << fine.err;
    EXPECT_FALSE(contains(fine.err, "probe answers kept")) << fine.err;  // removed, so never said to be kept
    EXPECT_TRUE(keptFiles().empty());
}
