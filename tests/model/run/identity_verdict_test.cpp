// The identity test end to end: the real binary, answers from the corpus on
// standard input, -verdict, -alpha and -verifystdin.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "core/json/json_read.hpp"
#include "support/run_process.hpp"
#include "support/temp_dir.hpp"
#include "support/text_search.hpp"

using namespace pemtic;
namespace pt = pemtic::testing;
using pemtic::testing::contains;
using pt::ProcessResult;

namespace {

// Lines first..last (1-based) of a corpus file, as JSON lines for standard input.
std::string corpusLines(const std::string& model, int first, int last) {
    std::ifstream in(std::string(PEMTIC_CORPUS_DIR) + "/" + model + ".jsonl");
    std::string line, text;
    for (int n = 1; n <= last && std::getline(in, line); ++n)
        if (n >= first) text += line + "\n";
    return text;
}

ProcessResult run(const std::vector<std::string>& args, const std::string& stdinText = "") {
    pt::ProcessOptions opts;
    opts.stdinText = stdinText;
    return pt::runProcess(pt::pemticBinary(), args, opts);
}

// The JSON report: the first document on standard output.
core::Json report(const ProcessResult& r) {
    auto json = core::parseFirstJsonValue(r.out);
    EXPECT_TRUE(json) << r.out;
    return json ? *json : core::Json();
}

core::Json eventOf(const ProcessResult& r) {
    const auto lastLine = r.out.substr(r.out.rfind('\n', r.out.size() - 2) + 1);
    auto json = core::parseJson(lastLine);
    EXPECT_TRUE(json) << lastLine;
    return json ? *json : core::Json();
}

class IdentityVerdict : public ::testing::Test {
protected:
    // A fingerprint trained from stdin on the first 100 answers of model.
    std::string trained(const std::string& model) {
        const std::string fp = dir_.file(model.substr(model.rfind('/') + 1) + ".json");
        auto r = run({"-trainstdin", "-trainonly", "-savefp", fp}, corpusLines(model, 1, 100));
        EXPECT_EQ(r.status, 0) << r.err;
        return fp;
    }

    pt::TempDir dir_;
};

}  // namespace

TEST_F(IdentityVerdict, BadValuesAreCommandLineErrors) {
    struct Case {
        std::vector<std::string> args;
        std::string errPart;
    };
    const std::vector<Case> cases = {
        {{"-alpha", "0"}, "invalid value \"0\" for flag -alpha: must lie strictly between 0 and 1"},
        {{"-alpha", "1"}, "invalid value \"1\" for flag -alpha"},
        {{"-alpha", "-0.5"}, "invalid value \"-0.5\" for flag -alpha"},
        {{"-alpha", "nan"}, "for flag -alpha"},
        {{"-verdict", "Test"}, "invalid value \"Test\" for flag -verdict: want score, test or both"},
        {{"-verdict", ""}, "for flag -verdict"},
    };
    for (const auto& c : cases) {
        auto r = run(c.args);
        EXPECT_EQ(r.status, 1) << c.args[1];
        EXPECT_TRUE(contains(r.err, c.errPart)) << r.err;
        EXPECT_FALSE(contains(r.err, "Usage"));
        EXPECT_EQ(r.out, "");
    }
    auto help = run({"-help"});
    EXPECT_TRUE(contains(help.out, "  -verify\n    \tAccepted for compatibility; has no effect"));
    EXPECT_TRUE(contains(help.out, "  -alpha float\n"));
    EXPECT_TRUE(contains(help.out, "test|score|both"));
}

TEST_F(IdentityVerdict, PairedOnStoredPromptsFromStdin) {
    const std::string fp = trained("same-model/vicuna-13b-v1.5");
    std::ifstream saved(fp);
    std::stringstream file;
    file << saved.rdbuf();
    auto stored = core::parseJson(file.str());
    ASSERT_TRUE(stored);
    EXPECT_EQ((*stored)["answer_features"]["version"], 1);
    EXPECT_EQ((*stored)["answer_features"]["rows"].size(), 100u);

    // The same weights behind another server, on 60 of the training prompts.
    auto same = run({"-loadfp", fp, "-verifystdin", "-verdict", "test", "-json", "-siem", "stdout"},
                    corpusLines("same-model/vicuna-13b-v1.5-togetherai", 1, 60));
    EXPECT_EQ(same.status, 0) << same.err;
    EXPECT_TRUE(contains(same.err, "msg=\"reading verification interactions from stdin (JSONL)\""));
    const auto sameReport = report(same);
    EXPECT_EQ(sameReport["is_authentic"], true);
    const auto& test = sameReport["identity_test"];
    EXPECT_EQ(test["method"], "paired");
    EXPECT_EQ(test["n"], 60);
    EXPECT_EQ(test["permutations"], 9999);
    EXPECT_EQ(test["alpha"], 0.01);
    EXPECT_EQ(test["passed"], true);
    EXPECT_GT(test["p_value"].get<double>(), 0.01);
    EXPECT_EQ(test["differences"].size(), 3u);
    const auto event = eventOf(same);
    EXPECT_EQ(event["verification"]["identity_test_method"], "paired");
    EXPECT_EQ(event["verification"]["identity_test_p"], test["p_value"]);
    EXPECT_EQ(event["verification"]["verification_sample_size"], 60);

    // Another model on the same prompts: caught, and the text report says why.
    auto other =
        run({"-loadfp", fp, "-verifystdin", "-verdict", "both", "-alpha", "0.001"}, corpusLines("claude-2.1", 1, 60));
    EXPECT_EQ(other.status, 2) << other.err;
    EXPECT_TRUE(contains(other.out, "\nNOT AUTHENTIC: p = 1e-05 ≤ α = 0.001")) << other.out;
    EXPECT_TRUE(contains(other.out, "\nIdentity Test:\n  Method: paired (60 answers,"));
    EXPECT_TRUE(contains(other.out, "  Permutations: 99999\n  Alpha: 0.001\n  P-value: 1e-05\n  Passed: false\n"));
    EXPECT_TRUE(contains(other.out, "  Largest Differences:\n    - "));
}

TEST_F(IdentityVerdict, TwoSampleOnOtherPromptsStatesItsAssumption) {
    const std::string fp = trained("gpt4_0613");
    auto r = run({"-loadfp", fp, "-verifystdin", "-verdict", "test"}, corpusLines("claude-2.1", 301, 340));
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_TRUE(contains(r.out,
                         "  Method: two-sample (40 answers against 100 stored answers; assumes the current prompts "
                         "come from the same source as the training prompts)\n"))
        << r.out;

    // One prompt the fingerprint does not know is enough to lose the pairing.
    auto mixed = run({"-loadfp", fp, "-verifystdin", "-json"},
                     corpusLines("gpt4_0613", 1, 30) + corpusLines("gpt4_0613", 500, 500));
    EXPECT_EQ(report(mixed)["identity_test"]["method"], "two-sample");
    EXPECT_EQ(report(mixed)["identity_test"]["reference_n"], 100);
}

// A fingerprint as an earlier version wrote it: no per-answer features.
std::string withoutFeatures(const std::string& fp, const std::string& to) {
    auto json = core::parseJson(pt::readFile(fp));
    EXPECT_TRUE(json);
    json->erase("answer_features");
    pt::writeFile(to, json->dump(2) + "\n");
    return to;
}

// Without -verdict the identity test decides wherever the fingerprint holds
// answer features; an older fingerprint falls back to the weighted score
// with a warning naming how to retrain.
TEST_F(IdentityVerdict, DefaultVerdictIsTheIdentityTest) {
    const std::string fp = trained("same-model/vicuna-13b-v1.5");
    const std::string old = withoutFeatures(fp, dir_.file("old.json"));
    const std::string same = corpusLines("same-model/vicuna-13b-v1.5-togetherai", 1, 60);
    const std::string other = corpusLines("claude-2.1", 1, 60);
    struct Case {
        const char* name;
        std::string fingerprint;
        std::string answers;
        int status;
        std::string basis;
        bool fallbackWarning;
    };
    const Case cases[] = {
        {"the same weights elsewhere pass the test", fp, same, 0, "test", false},
        {"another model fails the test", fp, other, 2, "test", false},
        {"an old fingerprint: the score decides", old, other, 2, "score", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = run({"-loadfp", c.fingerprint, "-verifystdin", "-json", "-siem", "stdout"}, c.answers);
        EXPECT_EQ(r.status, c.status) << r.err;
        const auto rep = report(r);
        EXPECT_EQ(rep["verdict_basis"], c.basis);
        EXPECT_EQ(eventOf(r)["verification"]["verdict_basis"], c.basis);
        EXPECT_EQ(rep.contains("identity_test"), c.basis == "test");
        EXPECT_EQ(contains(r.err,
                           "msg=\"the weighted score decides: the fingerprint cannot support the identity "
                           "test\" model=unknown-model reason=\"the fingerprint has no per-answer features"),
                  c.fallbackWarning)
            << r.err;
        EXPECT_EQ(contains(r.err,
                           "retrain=\"pemtic -trainstdin -modelid unknown-model -savefp NEW.json -trainonly "
                           "< answers.jsonl\""),
                  c.fallbackWarning)
            << r.err;
    }
    // The text report says what decided, and labels the score as information when the test does.
    auto text = run({"-loadfp", fp, "-verifystdin"}, other);
    EXPECT_TRUE(contains(text.out, "\nNOT AUTHENTIC: p = ")) << text.out;
    EXPECT_TRUE(contains(text.out, " ≤ α = 0.01 (")) << text.out;
    EXPECT_TRUE(contains(text.out, ")\n  Verdict Basis: test (the identity test decides;")) << text.out;
    EXPECT_TRUE(contains(text.out, "\nDetailed Analysis (weighted score, for information):\n")) << text.out;
    // -verdict score still lets the score decide a fingerprint with features.
    auto byScore = run({"-loadfp", fp, "-verifystdin", "-verdict", "score", "-json"}, same);
    EXPECT_EQ(report(byScore)["verdict_basis"], "score");
    EXPECT_TRUE(report(byScore).contains("identity_test"));
}

TEST_F(IdentityVerdict, OldFingerprintsAndBadInput) {
    const std::string fp = trained("gpt4_0613");
    const std::string old = withoutFeatures(fp, dir_.file("old.json"));

    for (const char* verdict : {"test", "both"}) {
        auto refused = run({"-loadfp", old, "-verifystdin", "-verdict", verdict}, corpusLines("gpt4_0613", 1, 20));
        EXPECT_EQ(refused.status, 1) << verdict;
        EXPECT_TRUE(contains(refused.err, "msg=\"identity test unavailable\" verdict=" + std::string(verdict)))
            << refused.err;
        EXPECT_TRUE(contains(refused.err, "retrain the fingerprint")) << refused.err;
        EXPECT_FALSE(contains(refused.err, "reading verification interactions"));  // refused before any input
    }
    auto byScore = run({"-loadfp", old, "-verifystdin", "-json", "-siem", "stdout"}, corpusLines("gpt4_0613", 1, 20));
    EXPECT_NE(byScore.status, 1) << byScore.err;  // a verdict, whichever it is
    EXPECT_FALSE(report(byScore).contains("identity_test"));
    EXPECT_FALSE(eventOf(byScore)["verification"].contains("identity_test_p"));
    auto byScoreText = run({"-loadfp", old, "-verifystdin"}, corpusLines("gpt4_0613", 1, 20));
    EXPECT_TRUE(contains(byScoreText.out,
                         "\nIdentity Test: unavailable\n  Reason: the fingerprint has no per-answer features"));

    auto malformed = run({"-loadfp", fp, "-verifystdin"}, corpusLines("gpt4_0613", 1, 3) + "{not json\n");
    EXPECT_EQ(malformed.status, 1);
    EXPECT_TRUE(contains(malformed.err, "msg=\"verifystdin parse failed\"")) << malformed.err;

    auto tooFew = run({"-loadfp", fp, "-verifystdin"}, corpusLines("gpt4_0613", 1, 2));
    EXPECT_EQ(tooFew.status, 1);
    EXPECT_TRUE(contains(tooFew.err, "msg=\"verification failed\"")) << tooFew.err;

    auto noFingerprint = run({"-trainstdin", "-verifystdin"}, corpusLines("gpt4_0613", 1, 60));
    EXPECT_EQ(noFingerprint.status, 1);
    EXPECT_TRUE(contains(noFingerprint.err, "msg=\"verifystdin requires -loadfp\"")) << noFingerprint.err;
}
