// The model workflow end to end: the real binary against the replay server
// answering with real model answers from the corpus.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/base/time.hpp"
#include "core/json/json_read.hpp"
#include "core/json/json_writer.hpp"
#include "core/text/format.hpp"
#include "support/replay_server.hpp"
#include "support/run_process.hpp"
#include "support/schema_check.hpp"
#include "support/temp_dir.hpp"
#include "support/text_search.hpp"

namespace fs = std::filesystem;
using namespace pemtic;
namespace pt = pemtic::testing;
using pemtic::testing::contains;
using pemtic::testing::lineCount;
using pt::ProcessResult;
using pt::ReplayServer;

namespace {

std::string readText(const std::string& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void replaceFirst(std::string& text, const std::string& from, const std::string& to) {
    const auto at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
}

const std::string kReplacementChar = "\xEF\xBF\xBD";

std::string corpus(const std::string& model) { return std::string(PEMTIC_CORPUS_DIR) + "/" + model + ".jsonl"; }

class ModelWorkflow : public ::testing::Test {
protected:
    std::string path(const std::string& name) const { return dir_.file(name); }

    // The first n single-line prompts of a corpus file, one per line.
    std::string promptFile(std::size_t n) const {
        std::ifstream in(corpus("gpt4_0613"));
        std::ofstream out(path("prompts.txt"));
        std::string line;
        std::size_t written = 0;
        while (written < n && std::getline(in, line)) {
            auto j = core::parseJson(line);
            const std::string prompt = (*j)["prompt"].get<std::string>();
            if (prompt.find('\n') != std::string::npos || prompt.find('\r') != std::string::npos) continue;
            if (prompt.empty() || prompt[0] == '#') continue;
            out << prompt << "\n";
            ++written;
        }
        return path("prompts.txt");
    }

    // JSON lines of n interactions from the corpus, for -trainstdin.
    static std::string stdinLines(std::size_t n) {
        std::ifstream in(corpus("gpt4_0613"));
        std::string line, text;
        for (std::size_t i = 0; i < n && std::getline(in, line); ++i) text += line + "\n";
        return text;
    }

    static ProcessResult run(const std::vector<std::string>& args, const std::string& stdinText = "") {
        pt::ProcessOptions opts;
        opts.stdinText = stdinText;
        opts.env["OPENAI_API_KEY"] = std::nullopt;
        return pt::runProcess(pt::pemticBinary(), args, opts);
    }

    ProcessResult train(const ReplayServer& server, const std::string& fp, std::vector<std::string> extra = {}) {
        std::vector<std::string> args = {
            "-provider",    "openai_compat",  "-endpoint", server.endpoint(), "-model", "gpt4",    "-promptfile",
            promptFile(60), "-analysegenome", "60",        "-workers",        "8",      "-savefp", fp,
            "-trainonly"};
        args.insert(args.end(), extra.begin(), extra.end());
        return run(args);
    }

    // Rewrites the fingerprint's training time to this many days ago.
    static void ageFingerprint(const std::string& fp, int days) {
        auto j = core::parseJson(readText(fp));
        ASSERT_TRUE(j);
        (*j)["generated_at"] = core::formatRFC3339Nano(core::Time::now().addLocal(-std::chrono::hours(24 * days)));
        std::ofstream out(fp);
        out << j->dump(2) << "\n";
    }

    pt::TempDir dir_;
};

}  // namespace

TEST_F(ModelWorkflow, SameModelIsAuthenticAnotherModelIsCaught) {
    ReplayServer gpt(corpus("gpt4_0613"));
    const std::string fp = path("gpt4.json");
    auto trained = train(gpt, fp);
    ASSERT_EQ(trained.status, 0) << trained.err;
    EXPECT_TRUE(contains(trained.err, "msg=\"train-only mode: fingerprint saved, skipping verification\""));
    EXPECT_TRUE(contains(trained.err, "msg=\"fingerprint saved\""));

    auto same = run({"-loadfp", fp, "-endpoint", gpt.endpoint(), "-workers", "8"});
    EXPECT_EQ(same.status, 0) << same.err;
    EXPECT_TRUE(contains(same.out, "\nAUTHENTIC: p = ")) << same.out;
    EXPECT_TRUE(contains(same.err, "msg=\"auto-applied stored provider\" provider=openai_compat"));
    EXPECT_TRUE(contains(same.err, "msg=\"using training prompts for verification (mandatory)\" prompts=60"));
    EXPECT_TRUE(contains(same.out, "\"verification_sample_size\":60"));

    ReplayServer claude(corpus("claude-2.1"));
    auto other = run({"-loadfp", fp, "-endpoint", claude.endpoint(), "-workers", "8", "-probe", "55"});
    EXPECT_EQ(other.status, 2) << other.err;
    EXPECT_TRUE(contains(other.out, "\nNOT AUTHENTIC: p = ")) << other.out;
    EXPECT_TRUE(contains(other.err, "prompts=55"));
}

TEST_F(ModelWorkflow, InterruptedTrainingResumesFromTheCheckpoint) {
    const std::string checkpoint = path("ck.jsonl");
    std::size_t saved = 0;
    {
        ReplayServer slow(corpus("gpt4_0613"), {"--latency-ms", "150"});
        pt::ProcessOptions opts;
        opts.env["OPENAI_API_KEY"] = std::nullopt;
        // Interrupted once some answers are in the checkpoint.
        auto r = pt::interruptWhen(
            pt::pemticBinary(),
            {"-provider", "openai_compat", "-endpoint", slow.endpoint(), "-model", "gpt4", "-promptfile",
             promptFile(60), "-analysegenome", "60", "-workers", "2", "-checkpoint", checkpoint, "-trainonly"},
            [&] { return lineCount(checkpoint) >= 3; }, opts);
        EXPECT_EQ(r.status, 130) << r.err;  // 128 + SIGINT
        EXPECT_TRUE(contains(r.err, "msg=\"analysegenome probe failed\" error=\"interrupted: completed ")) << r.err;
        std::ifstream in(checkpoint);
        std::string line;
        while (std::getline(in, line)) ++saved;
    }
    ASSERT_GT(saved, 0u);
    ASSERT_LT(saved, 60u);

    const std::string log = path("requests.jsonl");
    ReplayServer server(corpus("gpt4_0613"), {"--log", log});
    auto resumed = train(server, path("fp.json"), {"-checkpoint", checkpoint});
    EXPECT_EQ(resumed.status, 0) << resumed.err;
    std::ifstream in(log);
    std::size_t sent = 0;
    std::string line;
    while (std::getline(in, line)) ++sent;
    EXPECT_EQ(sent, 60u - saved);
}

TEST_F(ModelWorkflow, ExpiredTimeoutFailsTheFirstProviderCall) {
    ReplayServer gpt(corpus("gpt4_0613"));
    auto r = train(gpt, path("fp.json"), {"-timeout", "0"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(contains(r.err, "msg=\"analysegenome probe failed\"")) << r.err;
    EXPECT_TRUE(contains(r.err, "context deadline exceeded")) << r.err;
    EXPECT_FALSE(fs::exists(path("fp.json")));
}

TEST_F(ModelWorkflow, StaleFingerprintWarnsAndStoredParametersAreReconciled) {
    ReplayServer gpt(corpus("gpt4_0613"));
    const std::string fp = path("fp.json");
    ASSERT_EQ(train(gpt, fp).status, 0);
    ageFingerprint(fp, 100);
    auto r = run({"-loadfp", fp, "-provider", "openai", "-temp", "0.7", "-topp", "1", "-trainonly"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(contains(r.err, "level=WARN msg=\"fingerprint is stale\" age_days=100 generated_at="));
    EXPECT_TRUE(contains(r.err, "recommendation=\"consider re-training with fresh samples\""));
    EXPECT_TRUE(contains(r.err,
                         "level=WARN msg=\"provider mismatch: fingerprint trained with different provider\" "
                         "stored=openai_compat current=openai"));
    EXPECT_TRUE(contains(r.err,
                         "level=WARN msg=\"temperature mismatch: fingerprint trained with different "
                         "temperature\" stored=0.2 current=0.7"));
    EXPECT_FALSE(contains(r.err, "top_p"));  // given and equal: nothing to say
    EXPECT_TRUE(contains(r.err, "msg=\"auto-applied stored model\" model=gpt4"));
    EXPECT_TRUE(contains(r.err, "msg=\"auto-applied stored prompt set\" promptset=general"));
}

// A stale fingerprint is stated where the verdict is read (the report, the
// JSON report and the event), not only in the log.
TEST_F(ModelWorkflow, StaleFingerprintIsStatedInTheReportAndTheEvent) {
    ReplayServer gpt(corpus("gpt4_0613"));
    const struct {
        int ageDays;
        bool stale;
    } cases[] = {{100, true}, {10, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ageDays);
        const std::string fp = path("aged.json");
        ASSERT_EQ(train(gpt, fp).status, 0);
        ageFingerprint(fp, c.ageDays);

        const auto text = run({"-loadfp", fp, "-endpoint", gpt.endpoint(), "-workers", "8", "-siem", "none"});
        ASSERT_EQ(text.status, 0) << text.err;
        const std::string line = core::concat("  Fingerprint: stale (trained ", std::to_string(c.ageDays),
                                              " days ago; re-train with fresh samples)\n");
        EXPECT_EQ(contains(text.out, line), c.stale) << text.out;

        const auto json =
            run({"-loadfp", fp, "-endpoint", gpt.endpoint(), "-workers", "8", "-json", "-siem", "stdout"});
        ASSERT_EQ(json.status, 0) << json.err;
        const auto eventStart = json.out.rfind("\n{\"");
        ASSERT_NE(eventStart, std::string::npos) << json.out;
        const auto event = core::parseJson(json.out.substr(eventStart + 1));
        ASSERT_TRUE(event) << json.out;
        const auto reportStart = json.out.find('{');
        ASSERT_LT(reportStart, eventStart) << json.out;
        const auto report = core::parseJson(json.out.substr(reportStart, eventStart + 1 - reportStart));
        ASSERT_TRUE(report) << json.out;
        EXPECT_EQ(report->contains("stale"), c.stale) << json.out;
        EXPECT_EQ((*event)["model"].contains("stale"), c.stale) << json.out;
        if (!c.stale) continue;
        EXPECT_EQ((*report)["stale"], true);
        EXPECT_EQ((*report)["fingerprint_age_days"], c.ageDays);
        EXPECT_EQ((*event)["model"]["stale"], true);
        EXPECT_EQ((*event)["model"]["fingerprint_age_days"], c.ageDays);
        EXPECT_EQ(pt::schemaProblems("model-report.schema.json", report->dump()), "");
        EXPECT_EQ(pt::schemaProblems("model-event.schema.json", event->dump()), "");
    }
}

TEST_F(ModelWorkflow, TrainingFromStdinNeedsFiftyInteractions) {
    auto few = run({"-trainstdin", "-trainonly"}, stdinLines(49));
    EXPECT_EQ(few.status, 1);
    EXPECT_TRUE(contains(few.err, "msg=\"insufficient training samples\" need=50 got=49")) << few.err;

    const std::string fp = path("stdin.json");
    auto enough = run({"-trainstdin", "-trainonly", "-savefp", fp}, stdinLines(50));
    ASSERT_EQ(enough.status, 0) << enough.err;
    std::ifstream in(fp);
    std::stringstream text;
    text << in.rdbuf();
    auto j = core::parseJson(text.str());
    ASSERT_TRUE(j);
    EXPECT_EQ((*j)["model_id"], "unknown-model");
    EXPECT_EQ((*j)["training_prompts"].size(), 50u);
    EXPECT_EQ((*j)["training_params"]["max_tokens"], 1024);
    EXPECT_EQ((*j)["training_params"]["prompt_set"], "general");

    // A bad line is named as the input has it, also far down the input.
    const std::vector<std::pair<std::string, std::string>> bad = {
        {stdinLines(56) + "not json\n", "error=\"line 57, column 2: parse error: syntax error "},
        {stdinLines(3) + "{\"prompt\":\"a\",\"resp\":\"b\"}\n",
         "error=\"line 4: no \\\"response\\\" member (each line needs \\\"prompt\\\" and \\\"response\\\")\""},
    };
    for (const auto& [input, want] : bad) {
        auto r = run({"-trainstdin", "-trainonly"}, input);
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_TRUE(contains(r.err, "msg=\"trainstdin parse failed\" " + want)) << r.err;
    }
}

// A prompt source that cannot reach the training minimum is refused before
// anything is paid for (the closed port would fail the probe otherwise).
TEST_F(ModelWorkflow, TooFewPromptsAreRefusedBeforeAnyCall) {
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"-promptfile", promptFile(10)},
         "prompts=10 need=50 fix=\"give a -promptfile with at least 50 prompts, one per line\""},
    };
    for (const auto& [extra, want] : cases) {
        std::vector<std::string> args = {"-provider", "openai_compat", "-endpoint", "http://127.0.0.1:1/v1",
                                         "-model",    "gpt4",          "-trainonly"};
        args.insert(args.end(), extra.begin(), extra.end());
        auto r = run(args);
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_TRUE(contains(r.err, "level=ERROR msg=\"too few prompts for training, nothing was sent\" " + want))
            << r.err;
        EXPECT_FALSE(contains(r.err, "genome analysis starting")) << r.err;
    }
}

// With -json the banner goes to standard error; the event follows the report
// when -siem stdout asks for it.
TEST_F(ModelWorkflow, DemoRunPrintsJsonReportThenEvent) {
    auto r = run({"-demo", "-analysegenome", "0", "-json", "-siem", "stdout", "-savefp", path("demo.json")});
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(r.err.starts_with("AI Trelk Verification System v1.7.36 (strict real-data mode by default)\n" +
                                  std::string(60, '=') + "\n"))
        << r.err;
    const std::string& rest = r.out;
    const auto lastLine = rest.substr(rest.rfind('\n', rest.size() - 2) + 1);
    auto report = core::parseFirstJsonValue(rest);
    ASSERT_TRUE(report);
    EXPECT_EQ((*report)["is_authentic"], false);
    auto event = core::parseJson(lastLine);
    ASSERT_TRUE(event) << lastLine;
    EXPECT_EQ((*event)["verification"]["verification_sample_size"], 3);
    EXPECT_EQ((*event)["model"]["id"], "gpt-4-test");
    std::ifstream saved(path("demo.json"));
    std::stringstream text;
    text << saved.rdbuf();
    EXPECT_FALSE(contains(text.str(), "training_params"));
}

TEST_F(ModelWorkflow, MissingSourcesPrintGuidance) {
    auto r = run({"-trainstdin", "-probe", "0"}, stdinLines(50));
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(contains(r.err,
                         "no verification data source given. Use one of:\n"
                         "  1) -loadfp FILE -provider ... (uses saved training prompts)\n"
                         "  2) -probe N -provider ... (with API keys)\n"
                         "  3) -demo (to allow synthetic)\n"));
    auto noProvider = run({"-trainstdin", "-probe", "5"}, stdinLines(50));
    EXPECT_EQ(noProvider.status, 1);
    EXPECT_TRUE(contains(noProvider.err, "msg=\"probe requires -provider\""));
}

TEST_F(ModelWorkflow, TrainingAnswersInTheCheckpointNeverStandInForTheModel) {
    ReplayServer gpt(corpus("gpt4_0613"));
    const std::string fp = path("gpt4.json");
    const std::string checkpoint = path("ck.jsonl");
    ASSERT_EQ(train(gpt, fp, {"-checkpoint", checkpoint}).status, 0);
    ASSERT_EQ(lineCount(checkpoint), 60u);

    // Another model behind the endpoint is caught, whether the cron line
    // keeps the checkpoint option or not, and it is asked every prompt.
    const std::string asked = path("claude-requests.jsonl");
    ReplayServer claude(corpus("claude-2.1"), {"--log", asked});
    for (const bool withCheckpoint : {false, true}) {
        std::vector<std::string> args = {"-loadfp", fp, "-endpoint", claude.endpoint(), "-workers", "8"};
        if (withCheckpoint) args.insert(args.end(), {"-checkpoint", checkpoint});
        auto r = run(args);
        EXPECT_EQ(r.status, 2) << withCheckpoint << r.err;
        EXPECT_TRUE(contains(r.out, "\nNOT AUTHENTIC: ")) << withCheckpoint;
        EXPECT_FALSE(contains(r.err, "checkpoint resumed")) << withCheckpoint;
        EXPECT_EQ(contains(r.err, "msg=\"checkpoint answers of other runs not reused\" phase=verification skipped=60"),
                  withCheckpoint);
    }
    EXPECT_EQ(lineCount(asked), 120u);

    // Within one run: the verification probe draws the first prompts of the
    // set the training probe used, and still asks them again.
    const std::string inOneRun = path("one-run.jsonl");
    const std::string logged = path("one-run-requests.jsonl");
    ReplayServer server(corpus("gpt4_0613"), {"--log", logged});
    auto r = run({"-provider", "openai_compat", "-endpoint", server.endpoint(), "-model", "gpt4", "-analysegenome",
                  "60", "-probe", "10", "-workers", "8", "-checkpoint", inOneRun});
    EXPECT_TRUE(r.status == 0 || r.status == 2) << r.err;
    EXPECT_TRUE(contains(r.err, "msg=\"checkpoint answers of other runs not reused\" phase=verification skipped=60"))
        << r.err;
    EXPECT_EQ(lineCount(logged), 70u);
}

TEST_F(ModelWorkflow, InterruptedVerificationResumesFromItsOwnCheckpoint) {
    // One pace for every server: the latency is part of what is compared, and
    // the interrupted run's answers and the fresh ones are one model's.
    ReplayServer gpt(corpus("gpt4_0613"), {"--latency-ms", "150"});
    const std::string fp = path("gpt4.json");
    ASSERT_EQ(train(gpt, fp).status, 0);

    const std::string checkpoint = path("verify.jsonl");
    {
        ReplayServer slow(corpus("gpt4_0613"), {"--latency-ms", "150"});
        pt::ProcessOptions opts;
        opts.env["OPENAI_API_KEY"] = std::nullopt;
        auto r = pt::interruptWhen(
            pt::pemticBinary(),
            {"-loadfp", fp, "-endpoint", slow.endpoint(), "-workers", "2", "-checkpoint", checkpoint},
            [&] { return lineCount(checkpoint) >= 3; }, opts);
        EXPECT_EQ(r.status, 130) << r.err;  // 128 + SIGINT
        EXPECT_TRUE(contains(r.err, "msg=\"verification probe failed\" error=\"interrupted: completed ")) << r.err;
    }
    const std::size_t saved = lineCount(checkpoint);
    ASSERT_GT(saved, 0u);
    ASSERT_LT(saved, 60u);

    const std::string asked = path("requests.jsonl");
    ReplayServer server(corpus("gpt4_0613"), {"--log", asked, "--latency-ms", "150"});
    const std::vector<std::string> args = {"-loadfp",  fp,  "-endpoint",   server.endpoint(),
                                           "-workers", "8", "-checkpoint", checkpoint};
    auto resumed = run(args);
    EXPECT_EQ(resumed.status, 0) << resumed.err;
    EXPECT_TRUE(contains(resumed.err, "msg=\"checkpoint resumed\" loaded=" + std::to_string(saved) +
                                          " remaining=" + std::to_string(60 - saved)))
        << resumed.err;
    EXPECT_EQ(lineCount(asked), 60u - saved);

    // That verification is finished: the next one asks the model everything.
    auto next = run(args);
    EXPECT_EQ(next.status, 0) << next.err;
    EXPECT_FALSE(contains(next.err, "checkpoint resumed"));
    EXPECT_EQ(lineCount(asked), 60u - saved + 60u);
}

TEST_F(ModelWorkflow, ARunWhoseSaveFailedFails) {
    const std::string nowhere = "/no/such/dir/f.json";
    auto r = run({"-trainstdin", "-trainonly", "-savefp", nowhere}, stdinLines(50));
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(contains(r.err, "level=ERROR msg=\"save fingerprint failed\" error=")) << r.err;
    EXPECT_FALSE(contains(r.err, "train-only mode")) << r.err;

    // Without -trainonly a fingerprint asked for and not written fails the run all the same.
    auto without = run({"-trainstdin", "-savefp", nowhere, "-demo"}, stdinLines(50));
    EXPECT_EQ(without.status, 1) << without.err;
    EXPECT_TRUE(contains(without.err, "level=ERROR msg=\"save fingerprint failed\"")) << without.err;
}

TEST_F(ModelWorkflow, LoneSurrogateEscapesReadAsReplacementCharacters) {
    // Standard input: every answer starts with half an emoji, the first prompt too.
    std::string lines;
    {
        std::istringstream in(stdinLines(50));
        bool first = true;
        for (std::string line; std::getline(in, line);) {
            replaceFirst(line, "\"response\": \"", "\"response\": \"\\ud83d");
            if (first) replaceFirst(line, "\"prompt\": \"", "\"prompt\": \"\\ude00");
            first = false;
            lines += line + "\n";
        }
    }
    const std::string fp = path("stdin.json");
    auto trained = run({"-trainstdin", "-trainonly", "-savefp", fp}, lines);
    ASSERT_EQ(trained.status, 0) << trained.err;
    auto saved = core::parseJson(readText(fp));
    ASSERT_TRUE(saved);
    EXPECT_TRUE((*saved)["training_prompts"][0].get<std::string>().starts_with(kReplacementChar));

    // A fingerprint file.
    std::string text = readText(fp);
    replaceFirst(text, "\"model_id\": \"unknown-model\"", "\"model_id\": \"cut \\ud83d\"");
    std::ofstream(fp, std::ios::trunc) << text;
    auto loaded = run({"-loadfp", fp, "-trainonly"});
    EXPECT_EQ(loaded.status, 0) << loaded.err;
    EXPECT_TRUE(contains(loaded.err, "msg=\"fingerprint loaded\" model=\"cut " + kReplacementChar + "\""))
        << loaded.err;

    // Provider replies: the model's answers end in half an emoji.
    ReplayServer cut(corpus("gpt4_0613"), {"--raw-suffix", "\\ud83d"});
    const std::string probed = path("probed.json");
    auto r = train(cut, probed);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(contains(r.err, "probe retry")) << r.err;
}
