// The Markdown summary (-summary, GITHUB_STEP_SUMMARY) of the model line end
// to end: the real binary, fingerprints trained against local replay
// servers, a verification of each model against a server that answers as
// it and as another, one against answers on standard input, a fleet run,
// and files that cannot be written.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "core/json/json_read.hpp"
#include "support/corpus.hpp"
#include "support/replay_server.hpp"
#include "support/run_process.hpp"
#include "support/temp_dir.hpp"
#include "support/text_search.hpp"

using namespace pemtic;
namespace pt = pemtic::testing;
namespace fs = std::filesystem;
using pemtic::testing::contains;
using pt::ProcessResult;

namespace {

std::string corpus(const std::string& model) { return std::string(PEMTIC_CORPUS_DIR) + "/" + model + ".jsonl"; }

// The runs see no step summary of the machine running the tests.
ProcessResult run(const std::vector<std::string>& args, const std::string& stdinText = "",
                  std::optional<std::string> stepSummary = std::nullopt) {
    pt::ProcessOptions opts;
    opts.stdinText = stdinText;
    opts.env["OPENAI_API_KEY"] = std::nullopt;
    opts.env["GITHUB_STEP_SUMMARY"] = std::move(stepSummary);
    return pt::runProcess(pt::pemticBinary(), args, opts);
}

std::string describe(const ProcessResult& r) {
    return "status " + std::to_string(r.status) + "\n--- stdout\n" + r.out + "--- stderr\n" + r.err;
}

// Corpus answers 2, 6, 10, ... of the first 240: other answers than those
// trained on, to prompts of the same source.
std::string freshAnswers(const std::string& model) {
    std::ifstream in(corpus(model));
    std::string line, text;
    for (int n = 1; n <= 240 && std::getline(in, line); ++n)
        if (n % 4 == 2) text += line + "\n";
    return text;
}

std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// The headline line of a text report: the line after the banner.
std::string headlineOf(const std::string& out) {
    const auto at = out.find('\n', out.find("====")) + 1;
    return out.substr(at, out.find('\n', at) - at);
}

// A text headline as the summary writes it: the verdict bold after its
// mark, and the ">" and "_" of a reason and subject escaped.
std::string asMarkdown(const std::string& mark, const std::string& line) {
    const auto colon = line.find(':');
    std::string md = "**" + mark + " " + line.substr(0, colon) + "**";
    for (const char c : line.substr(colon)) {
        if (c == '>')
            md += "&gt;";
        else if (c == '_')
            md += "\\_";
        else
            md += c;
    }
    return md;
}

class ModelSummary : public ::testing::Test {
protected:
    // One fingerprint of gpt4 trained by probing a replay server, for the
    // whole suite: training is the slow part.
    static void SetUpTestSuite() {
        dir_ = std::make_unique<pt::TempDir>();
        gpt_ = std::make_unique<pt::ReplayServer>(corpus("gpt4_0613"));
        claude_ = std::make_unique<pt::ReplayServer>(corpus("claude-2.1"));
        fs::create_directory(dir_->file("fleet"));
        const auto trained = run({"-provider", "openai_compat", "-endpoint", gpt_->endpoint(), "-model", "gpt4",
                                  "-promptfile", promptFile(), "-analysegenome", "60", "-workers", "8", "-savefp",
                                  fingerprint(), "-trainonly", "-summary", path("training.md")});
        ASSERT_EQ(trained.status, 0) << describe(trained);
    }
    static void TearDownTestSuite() {
        claude_.reset();
        gpt_.reset();
        dir_.reset();
    }

    static std::string path(const std::string& name) { return dir_->file(name); }
    static std::string fingerprint() { return dir_->file("fleet/gpt4.json"); }

    // 60 single-line prompts of the corpus, one per line.
    static std::string promptFile() {
        const std::string file = path("prompts.txt");
        pt::writeCorpusPromptFile(file, 60);
        return file;
    }

    static std::unique_ptr<pt::TempDir> dir_;
    static std::unique_ptr<pt::ReplayServer> gpt_, claude_;
};

std::unique_ptr<pt::TempDir> ModelSummary::dir_;
std::unique_ptr<pt::ReplayServer> ModelSummary::gpt_, ModelSummary::claude_;

TEST_F(ModelSummary, ATrainedFingerprintIsNew) {
    const std::string md = pt::readFile(path("training.md"));
    EXPECT_EQ(
        md, "### pemtic: model training\n\n**🆕 NEW**: trained on 60 answers, saved to " + fingerprint() + " (gpt4)\n\n")
        << md;
}

TEST_F(ModelSummary, TwoChecksAppendTheirVerdictsToOneFile) {
    const std::string file = path("two-checks.md");
    pt::writeFile(file, "## An earlier step\n\n");
    const auto same = run({"-loadfp", fingerprint(), "-summary", file});
    ASSERT_EQ(same.status, 0) << describe(same);
    // The stored endpoint now answers as another model.
    const auto other = run({"-loadfp", fingerprint(), "-endpoint", claude_->endpoint(), "-summary", file});
    ASSERT_EQ(other.status, 2) << describe(other);

    const std::string md = pt::readFile(file);
    ASSERT_TRUE(md.starts_with("## An earlier step\n\n### pemtic: model verification\n\n**✅ AUTHENTIC**: p = ")) << md;
    const auto second = md.find("### pemtic: model verification", 30);
    ASSERT_NE(second, std::string::npos) << md;
    const std::string first = md.substr(0, second), last = md.substr(second);
    // The text reports open with the same verdicts and figures.
    EXPECT_TRUE(contains(first, asMarkdown("✅", headlineOf(same.out)))) << same.out << first;
    EXPECT_TRUE(contains(last, asMarkdown("❌", headlineOf(other.out)))) << other.out << last;
    // Outside text is escaped for Markdown: "_" and ">" would be markup.
    EXPECT_TRUE(contains(first, " &gt; α = 0.01 (openai\\_compat gpt4)\n")) << first;
    EXPECT_TRUE(last.starts_with("### pemtic: model verification\n\n**❌ NOT AUTHENTIC**: p = ")) << last;
    EXPECT_TRUE(contains(last, " ≤ α = 0.01 (openai\\_compat gpt4)\n")) << last;
    for (const std::string& part : {first, last}) {
        EXPECT_TRUE(contains(part, "\n| Aspect | Score | Threshold | Result |\n| --- | --- | --- | --- |\n")) << part;
        EXPECT_TRUE(contains(part, "\n| Behavioral Match | ")) << part;
        EXPECT_TRUE(contains(part, " | 85.0% | ")) << part;
        EXPECT_TRUE(contains(part, "\n| Weighted overall | ")) << part;
        EXPECT_TRUE(contains(part, "\nIdentity test (paired, 60 answers against 60 stored, ")) << part;
    }
    // The model that answered differs: the largest differences say how.
    EXPECT_TRUE(contains(last, ", failed.\n\nLargest differences from the stored answers:\n\n- ")) << last;
    EXPECT_EQ(occurrences(last, "\n- "), 3u + occurrences(last.substr(last.find("Anomalies:") + 1), "\n- ")) << last;
}

TEST_F(ModelSummary, StoredAnswersGoToTheStepSummaryOfGitHubActions) {
    const std::string file = path("step-summary.md");
    const auto r = run({"-loadfp", fingerprint(), "-verifystdin"}, freshAnswers("claude-2.1"), file);
    ASSERT_EQ(r.status, 2) << describe(r);
    const std::string md = pt::readFile(file);
    EXPECT_TRUE(md.starts_with("### pemtic: model verification\n\n**❌ NOT AUTHENTIC**: p = ")) << md;
    EXPECT_TRUE(contains(md, "\nIdentity test (two-sample, 60 answers against 60 stored, ")) << md;
    EXPECT_TRUE(contains(md, "(assumes the current prompts come from the same source as the training prompts)")) << md;

    // -summary names another file: the step summary is left alone.
    const auto named =
        run({"-loadfp", fingerprint(), "-verifystdin", "-summary", path("named.md")}, freshAnswers("claude-2.1"), file);
    EXPECT_EQ(named.status, 2) << describe(named);
    EXPECT_EQ(pt::readFile(file), md);
    EXPECT_TRUE(pt::readFile(path("named.md")).starts_with("### pemtic: model verification\n\n**❌ NOT AUTHENTIC**"));
}

TEST_F(ModelSummary, AFileThatCannotBeWrittenNeverHidesTheVerdict) {
    // A directory where the file should be.
    const std::string unwritable = dir_->path().string();
    struct Case {
        std::string model;
        bool named;  // -summary, or only GITHUB_STEP_SUMMARY
        int want;
        std::string level;
    };
    const Case cases[] = {
        {"gpt4_0613", true, 1, "level=ERROR"},
        {"claude-2.1", true, 2, "level=ERROR"},
        {"gpt4_0613", false, 0, "level=WARN"},
        {"claude-2.1", false, 2, "level=WARN"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"-loadfp", fingerprint(), "-verifystdin"};
        if (c.named) args.insert(args.end(), {"-summary", unwritable});
        const auto r = run(args, freshAnswers(c.model), c.named ? std::nullopt : std::optional(unwritable));
        EXPECT_EQ(r.status, c.want) << c.model << "\n" << describe(r);
        EXPECT_TRUE(contains(r.err, c.level + " msg=\"summary not written\" file=" + unwritable)) << describe(r);
    }
}

TEST_F(ModelSummary, ARunWithoutAVerdictSaysWhy) {
    const std::string file = path("no-verdict.md");
    const auto missing = run({"-loadfp", path("missing.json"), "-verifystdin", "-summary", file});
    EXPECT_EQ(missing.status, 1) << describe(missing);
    // Too few answers to compare: two.
    const std::string answers = freshAnswers("gpt4_0613");
    const auto few = run({"-loadfp", fingerprint(), "-verifystdin", "-summary", file},
                         answers.substr(0, answers.find('\n', answers.find('\n') + 1) + 1));
    EXPECT_EQ(few.status, 1) << describe(few);
    const std::string md = pt::readFile(file);
    EXPECT_TRUE(md.starts_with("### pemtic: model verification\n\n**❔ COULD NOT CHECK**: load fingerprint failed\\: "))
        << md;
    const auto second = md.find("### pemtic: model verification", 10);
    ASSERT_NE(second, std::string::npos) << md;
    EXPECT_TRUE(md.substr(second).starts_with(
        "### pemtic: model verification\n\n**❔ COULD NOT CHECK**: verify\\: failed to generate current "
        "fingerprint\\: insufficient samples\\: "))
        << md;
    // The text report states the same.
    EXPECT_TRUE(contains(few.out,
                         "\nCOULD NOT CHECK: verify: failed to generate current fingerprint: insufficient "
                         "samples: "))
        << few.out;
    EXPECT_TRUE(md.ends_with(" (openai\\_compat gpt4)\n\n")) << md;
}

TEST_F(ModelSummary, AFleetHasOneRowPerFingerprint) {
    // A fingerprint without a provider to ask cannot be checked.
    const auto stray = run({"-trainstdin", "-trainonly", "-modelid", "orphan", "-savefp", path("fleet/orphan.json")},
                           freshAnswers("gpt4_0613") + freshAnswers("gpt4_0613"));
    ASSERT_EQ(stray.status, 0) << describe(stray);
    const std::string file = path("fleet.md");
    const auto r = run({"-fleet", path("fleet"), "-summary", file});
    ASSERT_EQ(r.status, 1) << describe(r);
    const std::string md = pt::readFile(file);
    EXPECT_TRUE(md.starts_with("### pemtic: fleet\n\n**❔ COULD NOT CHECK**: 1 of 2 fingerprints not checked (fleet " +
                               path("fleet") + ")\n\n"))
        << md;
    EXPECT_TRUE(contains(md, "\n| Fingerprint | Model | Endpoint | Verdict | Basis | Match | p-value | Age | Why |\n"))
        << md;
    // The colons of a URL are escaped, so that GitHub makes no link of it.
    std::string endpoint = gpt_->endpoint();
    for (auto at = endpoint.find(':'); at != std::string::npos; at = endpoint.find(':', at + 2))
        endpoint.insert(at, "\\");
    EXPECT_TRUE(contains(md, "\n| gpt4.json | gpt4 | " + endpoint + " | ✅ AUTHENTIC | test | ")) << md;
    EXPECT_TRUE(contains(md, " | 1 | | p = 1 &gt; α = 0.01")) << md;
    EXPECT_TRUE(contains(md,
                         "\n| orphan.json | orphan | (provider default) | ❔ COULD NOT CHECK | - | - | - | | error\\: "
                         "fingerprint stores no provider"))
        << md;

    // A directory that is not there checks nothing, and says so.
    const auto missing = run({"-fleet", path("no-such-dir"), "-summary", file});
    EXPECT_EQ(missing.status, 1) << describe(missing);
    EXPECT_TRUE(contains(pt::readFile(file),
                         "\n\n### pemtic: fleet\n\n**❔ COULD NOT CHECK**: fleet directory "
                         "unreadable\\: "))
        << pt::readFile(file);
}

}  // namespace
