#include "model/verification/diff.hpp"

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "model/engine/fingerprint_file.hpp"
#include "support/temp_dir.hpp"

namespace pemtic::verification {
namespace {

using pemtic::testing::TempDir;

TEST(DiffRow, MarkerValuesAndChange) {
    using Row = std::vector<std::string>;
    struct Case {
        double left, right;
        Row want;
    };
    const Case cases[] = {
        // From zero the change is the absolute difference; a percentage of zero means nothing.
        {0, 0.005, {"  x", "0.000000", "0.005000", "+0.005"}},
        {0, 0.0199, {"~ x", "0.000000", "0.019900", "+0.0199"}},
        {100, 104, {"~ x", "100.000000", "104.000000", "+4.0%"}},
        {0.5, 0.505, {"  x", "0.500000", "0.505000", "+1.0%"}},
        {2, 1.8, {"~ x", "2.000000", "1.800000", "-10.0%"}},
        {-4, -4, {"  x", "-4.000000", "-4.000000", "0"}},
        {0.01, 0.31, {"~ x", "0.010000", "0.310000", "×10+"}},
    };
    for (const auto& c : cases) EXPECT_EQ(diffNumberRow("x", c.left, c.right), c.want) << c.left << " -> " << c.right;
    EXPECT_EQ(diffTextRow("Modèle", "模型", "x"), (Row{"~ Modèle", "模型", "x"}));
    EXPECT_EQ(diffTextRow("a\x1b[2J", "v", "v"), (Row{"  a\\x1b[2J", "v", "v"}));
}

engine::TrelkFingerprint firstFingerprint() {
    engine::TrelkFingerprint fp;
    fp.SchemaVersion = "1.0";
    fp.ModelID = "gpt-x";
    fp.SampleSize = 60;
    fp.ConfidenceScore = 49.13;
    fp.GeneratedAt = core::Time::fromUnix(1'797'000'000, 750'000'000, 7200);
    fp.CryptographicHash = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
    auto& sig = fp.BehavioralSignature;
    sig.AvgResponseLength = 120.5;
    sig.VocabularyComplexity = 0.45;
    sig.SentenceStructure = {12.25, 9.1, 3.5, 1.2};
    sig.ReasoningPatterns = std::vector<std::string>{"causal_reasoning", "contrastive_reasoning"};
    sig.StyleMarkers = engine::FloatMap{{"emoji_density", 0}, {"question_frequency", 0.25}};
    sig.ErrorPatterns = std::vector<std::string>{};
    auto& pat = fp.ResponsePatterns;
    pat.UnigramTF = engine::FloatMap{{"a", 0.5}, {"b", 0.5}};
    pat.BigramTF = engine::FloatMap{{"a b", 1}};
    pat.TrigramTF = engine::FloatMap{};
    return fp;
}

engine::TrelkFingerprint secondFingerprint() {
    engine::TrelkFingerprint fp;
    fp.SchemaVersion = "1.0";
    fp.ModelID = "claude-y";
    fp.SampleSize = 500;
    fp.ConfidenceScore = 99.9;
    fp.GeneratedAt = core::Time::fromUnix(1'797'000'000, 0, 0);
    auto& sig = fp.BehavioralSignature;
    sig.AvgResponseLength = 130;
    sig.VocabularyComplexity = 0.46;
    sig.SentenceStructure = {12.25, 9.1, 3.5, 0};
    sig.ReasoningPatterns = std::vector<std::string>{"causal_reasoning"};
    sig.StyleMarkers = engine::FloatMap{{"question_frequency", 0.25}, {"émoji_ratio", 0.125}};
    fp.ResponsePatterns.UnigramTF = engine::FloatMap{{"a", 1}};
    return fp;
}

class RunDiff : public ::testing::Test {
protected:
    std::string save(const engine::TrelkFingerprint& fp, const std::string& name) {
        const std::string path = dir_.file(name);
        auto st = engine::SaveFingerprintToFile(fp, path);
        EXPECT_TRUE(st.has_value()) << st.error().message();
        return path;
    }

    TempDir dir_;
    std::ostringstream out_;
    std::ostringstream err_;
};

TEST_F(RunDiff, FileAgainstItselfMarksOnlyReasoningRows) {
    const std::string path = save(firstFingerprint(), "a.json");
    ASSERT_EQ(runDiff(path, path, out_, err_), 0);
    EXPECT_EQ(err_.str(), "");
    EXPECT_EQ(out_.str(),
              "AUTHENTIC: same fingerprint hash (gpt-x)\n"
              "=== Fingerprint Comparison ===\n"
              "\n"
              "    Model ID        gpt-x                      gpt-x\n"
              "    Schema Version  1.0                        1.0\n"
              "    Sample Size     60                         60\n"
              "    Confidence      49.1%                      49.1%\n"
              "    Generated At    2026-12-11T16:40:00+02:00  2026-12-11T16:40:00+02:00\n"
              "    Hash            0123456789abcdef...        0123456789abcdef...\n"
              "    Hash Match      YES                        YES\n"
              "\n"
              "--- Behavioral Signature ---\n"
              "    Avg Response Length    120.500000  120.500000  0\n"
              "    Vocabulary Complexity  0.450000    0.450000    0\n"
              "    Sentence Avg Length    12.250000   12.250000   0\n"
              "    Sentence Complexity    9.100000    9.100000    0\n"
              "    Variability Index      3.500000    3.500000    0\n"
              "    Burstiness             1.200000    1.200000    0\n"
              "\n"
              "--- Style Markers ---\n"
              "    emoji_density       0.000000  0.000000  0\n"
              "    question_frequency  0.250000  0.250000  0\n"
              "\n"
              "--- Reasoning Patterns ---\n"
              "  ~ FP1  causal_reasoning, contrastive_reasoning\n"
              "  ~ FP2                                           causal_reasoning, contrastive_reasoning\n"
              "  Jaccard Similarity: 100.0%\n"
              "\n"
              "--- N-gram Cosine Similarity ---\n"
              "  Unigram: 100.0%\n"
              "  Bigram:  100.0%\n"
              "  Trigram: 100.0%\n"
              "  Average: 100.0%\n");
}

TEST_F(RunDiff, TwoDifferentFiles) {
    const std::string first = save(firstFingerprint(), "a.json");
    const std::string second = save(secondFingerprint(), "b.json");
    ASSERT_EQ(runDiff(first, second, out_, err_), 0);
    EXPECT_EQ(out_.str(),
              "NOT AUTHENTIC: behavioral 68.1% < 85.0% and 3 more below threshold (gpt-x vs claude-y)\n"
              "=== Fingerprint Comparison ===\n"
              "\n"
              "  ~ Model ID        gpt-x                      claude-y\n"
              "    Schema Version  1.0                        1.0\n"
              "  ~ Sample Size     60                         500\n"
              "  ~ Confidence      49.1%                      99.9%\n"
              "  ~ Generated At    2026-12-11T16:40:00+02:00  2026-12-11T14:40:00Z\n"
              "  ~ Hash            0123456789abcdef...        ...\n"
              "    Hash Match      NO                         NO\n"
              "\n"
              "--- Behavioral Signature ---\n"
              "  ~ Avg Response Length    120.500000  130.000000  +7.9%\n"
              "  ~ Vocabulary Complexity  0.450000    0.460000    +2.2%\n"
              "    Sentence Avg Length    12.250000   12.250000   0\n"
              "    Sentence Complexity    9.100000    9.100000    0\n"
              "    Variability Index      3.500000    3.500000    0\n"
              "  ~ Burstiness             1.200000    0.000000    -100.0%\n"
              "\n"
              "--- Style Markers ---\n"
              "    emoji_density       0.000000  0.000000  0\n"
              "    question_frequency  0.250000  0.250000  0\n"
              "  ~ émoji_ratio         0.000000  0.125000  +0.125\n"
              "\n"
              "--- Reasoning Patterns ---\n"
              "  ~ FP1  causal_reasoning, contrastive_reasoning\n"
              "  ~ FP2                                           causal_reasoning\n"
              "  Jaccard Similarity: 50.0%\n"
              "\n"
              "--- N-gram Cosine Similarity ---\n"
              "  Unigram: 70.7%\n"
              "  Bigram:  0.0%\n"
              "  Trigram: 100.0%\n"
              "  Average: 56.9%\n");
}

TEST_F(RunDiff, NullMembersReadAsEmpty) {
    // A hand-written file with null lists and maps, and no hash at all.
    const std::string path = dir_.file("sparse.json");
    std::ofstream(path)
        << R"({"model_id":"m","behavioral_signature":{"reasoning_patterns":null,"style_markers":null}})";
    ASSERT_EQ(runDiff(path, path, out_, err_), 0);
    const std::string text = out_.str();
    EXPECT_NE(text.find("    Hash            ...                   ...\n"), std::string::npos);
    EXPECT_NE(text.find("    Hash Match      YES"), std::string::npos);
    EXPECT_NE(text.find("--- Style Markers ---\n\n--- Reasoning Patterns ---\n"), std::string::npos);
    EXPECT_NE(text.find("    FP1\n"), std::string::npos);  // both texts empty: no marker
    EXPECT_NE(text.find("  Jaccard Similarity: 100.0%\n"), std::string::npos);
    EXPECT_NE(text.find("  Average: 100.0%\n"), std::string::npos);
}

TEST_F(RunDiff, UnloadableFileStopsBeforeAnyOutput) {
    const std::string good = save(firstFingerprint(), "a.json");
    const std::string missing = dir_.file("missing.json");
    const std::string broken = dir_.file("broken.json");
    std::ofstream(broken) << "{\"model_id\": ";

    struct Case {
        std::string first, second, named;
    };
    const Case cases[] = {{good, missing, missing}, {missing, good, missing}, {broken, good, broken}};
    for (const auto& c : cases) {
        std::ostringstream out;
        std::ostringstream err;
        EXPECT_EQ(runDiff(c.first, c.second, out, err), 1) << c.named;
        EXPECT_EQ(out.str(), "") << c.named;
        EXPECT_TRUE(err.str().starts_with("load " + c.named + ": ")) << err.str();
        EXPECT_TRUE(err.str().ends_with("\n")) << err.str();
    }
    // The cause stays in the message: the system error for a missing file.
    std::ostringstream out;
    std::ostringstream err;
    runDiff(good, missing, out, err);
    EXPECT_NE(err.str().find("no such file or directory"), std::string::npos) << err.str();
}

}  // namespace
}  // namespace pemtic::verification
