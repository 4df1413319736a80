#include "model/verification/identity_test.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "model/engine/answer_features.hpp"
#include "model/engine/text_patterns.hpp"
#include "support/corpus.hpp"

namespace pemtic::verification {
namespace {

using interactions::AIInteraction;

constexpr std::size_t kFastPermutations = 999;

// rows x cols values of f(row, col).
template <typename F>
FeatureMatrix matrix(std::size_t rows, std::size_t cols, F f) {
    FeatureMatrix m;
    m.rows = rows;
    m.cols = cols;
    for (std::size_t r = 0; r < rows; ++r)
        for (std::size_t c = 0; c < cols; ++c) m.values.push_back(f(r, c));
    return m;
}

// Synthetic answers: every row has an effect of its prompt plus independent
// noise; `shift` moves feature 0 of the current rows. Paired rows share their
// prompt, two-sample rows answer prompts of their own.
struct Synthetic {
    FeatureMatrix reference, current;
};

Synthetic synthetic(std::uint64_t seed, std::size_t nRef, std::size_t nCur, double shift, bool paired = true) {
    std::mt19937_64 gen(seed);
    std::normal_distribution<double> normal;
    constexpr std::size_t d = 6;
    std::vector<double> prompt((nRef + nCur) * d);
    for (double& v : prompt) v = normal(gen);
    const std::size_t firstCurrentPrompt = paired ? 0 : nRef;
    Synthetic s;
    s.reference = matrix(nRef, d, [&](std::size_t r, std::size_t c) { return prompt[r * d + c] + normal(gen); });
    s.current = matrix(nCur, d, [&](std::size_t r, std::size_t c) {
        return prompt[(firstCurrentPrompt + r) * d + c] + normal(gen) + (c == 0 ? shift : 0.0);
    });
    return s;
}

// Identical distributions are rejected at about the rate alpha, shifted ones
// nearly always. The data sets are fixed, so these counts are too.
TEST(PermutationTests, CalibratedUnderTheNullAndPowerfulUnderAShift) {
    constexpr int kSets = 200;
    constexpr double kAlpha = 0.05;
    struct Case {
        const char* name;
        bool paired;
        double shift;
        int minRejected, maxRejected;
    };
    const Case cases[] = {
        {"paired, same distribution", true, 0, 2, 20},
        {"two-sample, same distribution", false, 0, 2, 20},
        {"paired, shifted", true, 2.5, 195, kSets},
        {"two-sample, shifted", false, 2.5, 195, kSets},
    };
    for (const auto& c : cases) {
        int rejected = 0;
        for (int seed = 0; seed < kSets; ++seed) {
            const auto s = c.paired ? synthetic(static_cast<std::uint64_t>(seed), 30, 30, c.shift)
                                    : synthetic(static_cast<std::uint64_t>(seed), 40, 20, c.shift, false);
            const auto out = c.paired ? pairedSignFlipTest(s.reference, s.current, kFastPermutations)
                                      : twoSampleTest(s.reference, s.current, kFastPermutations);
            if (out.pValue <= kAlpha) ++rejected;
        }
        EXPECT_GE(rejected, c.minRejected) << c.name;
        EXPECT_LE(rejected, c.maxRejected) << c.name;
    }
}

TEST(PermutationTests, ExactSmallCases) {
    // One pair: flipping it changes nothing, so every permutation ties.
    const auto one = synthetic(1, 1, 1, 5);
    EXPECT_EQ(pairedSignFlipTest(one.reference, one.current, kFastPermutations).pValue, 1.0);

    // Every answer equal to its partner (a replay): no flip changes anything,
    // yet the four features vary over the answers and were compared.
    const auto same = matrix(10, 4, [](std::size_t r, std::size_t c) { return static_cast<double>(r + c); });
    const auto paired = pairedSignFlipTest(same, same, kFastPermutations);
    EXPECT_EQ(paired.pValue, 1.0);
    EXPECT_EQ(paired.featuresUsed, 4u);
    // Equal answers to every prompt: no feature varies, nothing to test.
    const auto flat = matrix(10, 4, [](std::size_t, std::size_t c) { return 0.1 * static_cast<double>(c); });
    const auto pairedFlat = pairedSignFlipTest(flat, flat, kFastPermutations);
    EXPECT_EQ(pairedFlat.pValue, 1.0);
    EXPECT_EQ(pairedFlat.featuresUsed, 0u);
    const auto twoSample = twoSampleTest(flat, flat, kFastPermutations);
    EXPECT_EQ(twoSample.pValue, 1.0);
    EXPECT_EQ(twoSample.featuresUsed, 0u);

    // Differences 1, 2, 3 of one feature: only the two all-equal sign patterns
    // of eight reach the largest sums, so p is 2/8. The paired sum is 6^2 / 14
    // over its flip mean 1; on the pooled mid-ranks 2, 2, 2 (stored) and 4, 5, 6
    // (current), the halved differences from the partners are 1, 1.5 and 2
    // standard deviations and their halved sums cancel, so that sum is
    // 4.5^2 over its flip mean 1 + 1.5^2 + 2^2.
    const auto ref = matrix(3, 1, [](std::size_t, std::size_t) { return 0.0; });
    const auto cur = matrix(3, 1, [](std::size_t r, std::size_t) { return static_cast<double>(r + 1); });
    const auto exact = pairedSignFlipTest(ref, cur, 99'999);
    EXPECT_NEAR(exact.pValue, 0.25, 0.01);
    EXPECT_NEAR(exact.statistic, 36.0 / 14 + 20.25 / 7.25, 1e-5);  // summed in float
    EXPECT_NEAR(exact.scores[0], 6 / std::sqrt(14.0), 1e-12);

    // Unpaired stored answers enter the pooled mid-ranks only. Far below every
    // paired answer (ranks 2, 2, 2; partners 5, 5, 5; current 7, 8, 9), they
    // add the same halved sum 4.5 standard deviations to the rows labelled
    // current in every flip, so that only the observed labelling reaches the
    // largest statistic: p is 1/8, the pooled sum 9^2 over 4.5^2 + 7.25.
    const auto withUnpaired = matrix(6, 1, [](std::size_t r, std::size_t) { return r < 3 ? 0.0 : -10.0; });
    const std::vector<std::size_t> firstThree = {0, 1, 2};
    const auto pooled = pairedSignFlipTest(withUnpaired, firstThree, cur, 99'999);
    EXPECT_NEAR(pooled.pValue, 0.125, 0.01);
    EXPECT_NEAR(pooled.statistic, 36.0 / 14 + 81 / 27.5, 1e-5);
    EXPECT_EQ(pooled.scores[0], exact.scores[0]);
}

// One answer far out in a long tail must not hide a shift that every other
// answer shows: the tests work on ranks, where it counts as one answer.
TEST(PermutationTests, OneOutlierDoesNotMaskAConsistentShift) {
    // Paired: nineteen differences of -1 and one of +1000.
    const auto pairedRef = matrix(20, 1, [](std::size_t, std::size_t) { return 0.0; });
    const auto pairedCur = matrix(20, 1, [](std::size_t r, std::size_t) { return r == 0 ? 1000.0 : -1.0; });
    const auto paired = pairedSignFlipTest(pairedRef, pairedCur, kFastPermutations);
    EXPECT_LE(paired.pValue, 0.01);
    EXPECT_LT(paired.scores[0], -3);

    // Two samples: the current values below every reference value but one far above all.
    const auto ref = matrix(40, 1, [](std::size_t r, std::size_t) { return static_cast<double>(r); });
    const auto cur = matrix(20, 1, [](std::size_t r, std::size_t) { return r == 0 ? 1e6 : -static_cast<double>(r); });
    const auto twoSample = twoSampleTest(ref, cur, kFastPermutations);
    EXPECT_LE(twoSample.pValue, 0.01);
    EXPECT_LT(twoSample.scores[0], -3);
}

TEST(PermutationTests, ZeroVarianceFeaturesAreIgnored) {
    const auto s = synthetic(3, 30, 30, 0.5);
    // The same data with a constant column in front.
    const auto widen = [](const FeatureMatrix& m) {
        return matrix(m.rows, m.cols + 1, [&](std::size_t r, std::size_t c) { return c == 0 ? 7.0 : m.at(r, c - 1); });
    };
    const auto narrow = pairedSignFlipTest(s.reference, s.current, kFastPermutations);
    const auto wide = pairedSignFlipTest(widen(s.reference), widen(s.current), kFastPermutations);
    EXPECT_EQ(wide.featuresUsed, narrow.featuresUsed);
    EXPECT_EQ(wide.scores[0], 0);
    EXPECT_DOUBLE_EQ(wide.statistic, narrow.statistic);

    const auto narrowTwo = twoSampleTest(s.reference, s.current, kFastPermutations);
    const auto wideTwo = twoSampleTest(widen(s.reference), widen(s.current), kFastPermutations);
    EXPECT_EQ(wideTwo.featuresUsed, narrowTwo.featuresUsed);
    EXPECT_EQ(wideTwo.scores[0], 0);
    EXPECT_DOUBLE_EQ(wideTwo.statistic, narrowTwo.statistic);
}

TEST(PermutationTests, SameInputsSameP) {
    const auto s = synthetic(4, 50, 25, 0.3, false);
    for (bool paired : {true, false}) {
        const auto sCur = paired ? synthetic(4, 25, 25, 0.3) : s;
        const auto first = paired ? pairedSignFlipTest(sCur.reference, sCur.current, 9'999)
                                  : twoSampleTest(sCur.reference, sCur.current, 9'999);
        const auto second = paired ? pairedSignFlipTest(sCur.reference, sCur.current, 9'999)
                                   : twoSampleTest(sCur.reference, sCur.current, 9'999);
        EXPECT_EQ(first.pValue, second.pValue);
        // (count + 1) / (permutations + 1): a whole count of permutations.
        const double count = first.pValue * 10'000;
        EXPECT_NEAR(count, std::round(count), 1e-6);
        EXPECT_GE(first.pValue, 1.0 / 10'000);
    }
}

// The binned distribution holds every draw, and the draws the p-value
// counts lie in the bins from the observed statistic's bin upwards.
TEST(PermutationTests, DistributionHoldsTheDrawsThePValueCounts) {
    for (bool paired : {true, false}) {
        const auto s = paired ? synthetic(6, 30, 30, 0.2) : synthetic(6, 40, 30, 0.2, false);
        const auto out = paired ? pairedSignFlipTest(s.reference, s.current, kFastPermutations)
                                : twoSampleTest(s.reference, s.current, kFastPermutations);
        const auto& h = out.distribution;
        ASSERT_EQ(h.Counts.size(), kStatisticBins);
        std::size_t total = 0, above = 0, fromBin = 0;
        const double width = (h.High - h.Low) / static_cast<double>(kStatisticBins);
        for (std::size_t i = 0; i < h.Counts.size(); ++i) {
            total += h.Counts[i];
            const double from = h.Low + width * static_cast<double>(i);
            if (from >= out.statistic) above += h.Counts[i];
            if (from + width > out.statistic) fromBin += h.Counts[i];
        }
        EXPECT_EQ(total, kFastPermutations);
        const double counted = out.pValue * (kFastPermutations + 1) - 1;
        EXPECT_LE(static_cast<double>(above), counted + 1e-6) << paired;
        EXPECT_GE(static_cast<double>(fromBin), counted - 1e-6) << paired;
        EXPECT_GT(out.pValue, 0.01) << paired;  // a small shift: the observed value lies inside the distribution
    }
}

TEST(PermutationTests, TwoSampleGroupsOfEitherSize) {
    // More current rows than reference rows: the smaller group carries the statistic.
    const auto s = synthetic(5, 10, 40, 4.0, false);
    const auto out = twoSampleTest(s.reference, s.current, kFastPermutations);
    EXPECT_LE(out.pValue, 0.01);
    EXPECT_GT(out.scores[0], 3);  // current rows are shifted up
}

TEST(PermutationTests, PermutationsResolveAlpha) {
    EXPECT_EQ(permutationsFor(0.01), 9'999u);
    EXPECT_EQ(permutationsFor(0.5), 9'999u);
    EXPECT_EQ(permutationsFor(0.001), 99'999u);
    EXPECT_EQ(permutationsFor(1e-4), 999'999u);
    EXPECT_EQ(permutationsFor(1e-7), 999'999u);
}

TEST(PairByPrompt, MatchesTextAndRepeatsInOrder) {
    const std::vector<std::string> stored = {"a", "b", "a", "c"};
    struct Case {
        std::vector<std::string> current;
        std::optional<std::vector<std::size_t>> want;
    };
    const std::vector<Case> cases = {
        {{"a", "a", "c"}, std::vector<std::size_t>{0, 2, 3}},
        {{"c", "a", "b", "a"}, std::vector<std::size_t>{3, 0, 1, 2}},
        {{"a", "a", "a"}, std::nullopt},  // a third "a" has no partner left
        {{"b", "d"}, std::nullopt},
        {{"A"}, std::nullopt},  // exact text
        {{}, std::vector<std::size_t>{}},
    };
    for (const auto& c : cases) EXPECT_EQ(pairByPrompt(stored, c.current), c.want);
}

std::vector<AIInteraction> answers(const std::vector<std::string>& prompts, const std::vector<std::string>& responses) {
    std::vector<AIInteraction> out;
    for (std::size_t i = 0; i < responses.size(); ++i) {
        auto& rec = out.emplace_back();
        rec.Prompt = prompts[i % prompts.size()];
        rec.Response = responses[i];
    }
    return out;
}

engine::TrelkFingerprint trainedOn(const std::vector<AIInteraction>& records) {
    engine::TrelkFingerprint fp;
    for (const auto& r : records) fp.TrainingPrompts.push_back(r.Prompt);
    fp.AnswerFeatures = engine::computeAnswerFeatures(records);
    return fp;
}

TEST(IdentityTest, UnavailableWithoutUsableFeatures) {
    const auto records = testing::readCorpus("gpt4_0613", 1, 20);
    ASSERT_TRUE(records);
    auto noFeatures = trainedOn(*records);
    noFeatures.AnswerFeatures.reset();
    auto otherVersion = trainedOn(*records);
    otherVersion.AnswerFeatures->Version = 0;
    auto unaligned = trainedOn(*records);
    unaligned.TrainingPrompts.pop_back();
    for (const auto& fp : {noFeatures, otherVersion, unaligned}) {
        const std::string why = identityTestUnavailable(fp);
        EXPECT_NE(why.find("retrain"), std::string::npos) << why;
        auto r = runIdentityTest(fp, *records, 0.01);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().message(), why);
    }
    EXPECT_EQ(identityTestUnavailable(trainedOn(*records)), "");
}

// Real answers: the same prompts answered by another model are caught; the
// same answers again (the extreme of "the same model") pass with p = 1.
TEST(IdentityTest, PairedOnStoredPromptsTwoSampleOtherwise) {
    const auto gpt = testing::readCorpus("gpt4_0613", 1, 200);
    const auto claude = testing::readCorpus("claude-2.1", 1, 60);
    const auto claudeLater = testing::readCorpus("claude-2.1", 301, 360);
    ASSERT_TRUE(gpt && claude && claudeLater);
    const auto fp = trainedOn(*gpt);

    auto self = runIdentityTest(fp, std::vector<AIInteraction>(gpt->begin(), gpt->begin() + 60), 0.01);
    ASSERT_TRUE(self) << self.error().message();
    EXPECT_EQ(self->Method, IdentityMethod::Paired);
    EXPECT_EQ(self->PValue, 1.0);
    EXPECT_TRUE(self->Passed);
    EXPECT_TRUE(self->Differences.empty());

    auto paired = runIdentityTest(fp, *claude, 0.01);
    ASSERT_TRUE(paired);
    EXPECT_EQ(paired->Method, IdentityMethod::Paired);
    EXPECT_EQ(paired->N, 60u);
    EXPECT_EQ(paired->ReferenceN, 60u);
    EXPECT_EQ(paired->Permutations, 9'999u);
    EXPECT_EQ(paired->PValue, 1.0 / 10'000);
    EXPECT_FALSE(paired->Passed);
    ASSERT_EQ(paired->Differences.size(), 3u);
    EXPECT_GE(std::abs(paired->Differences[0].Score), std::abs(paired->Differences[2].Score));

    auto twoSample = runIdentityTest(fp, *claudeLater, 0.01);
    ASSERT_TRUE(twoSample);
    EXPECT_EQ(twoSample->Method, IdentityMethod::TwoSample);
    EXPECT_EQ(twoSample->ReferenceN, 200u);
    EXPECT_FALSE(twoSample->Passed);
}

// Japanese and Chinese answers of our own writing: the engine's word rule sees
// no word in either, the character-level features tell them apart.
std::vector<std::string> japaneseAnswers() {
    const std::vector<std::string> topics = {"東京", "音楽", "科学", "歴史", "料理", "天気", "旅行",
                                             "映画", "写真", "読書", "宇宙", "経済", "教育", "健康",
                                             "環境", "言語", "数学", "技術", "芸術", "自然"};
    std::vector<std::string> out;
    for (std::size_t i = 0; i < topics.size(); ++i) {
        const auto& t = topics[i];
        std::string a = t + "について説明します。" + t + "はとても大切なテーマです。";
        if (i % 2 == 0) a += "多くの人が" + t + "に興味を持っています。";
        if (i % 3 == 0) a += "まず基本を学びましょう。それから練習することが大事です。";
        out.push_back(a);
    }
    return out;
}

std::vector<std::string> chineseAnswers() {
    const std::vector<std::string> topics = {"北京", "音乐", "科学", "历史", "烹饪", "天气", "旅行",
                                             "电影", "摄影", "阅读", "宇宙", "经济", "教育", "健康",
                                             "环境", "语言", "数学", "技术", "艺术", "自然"};
    std::vector<std::string> out;
    for (std::size_t i = 0; i < topics.size(); ++i) {
        const auto& t = topics[i];
        std::string a = "关于" + t + "，我来简单介绍一下。" + t + "是一个非常重要的话题。";
        if (i % 2 == 0) a += "很多人对" + t + "感兴趣。";
        if (i % 3 == 0) a += "首先要学习基础知识，然后多加练习。";
        out.push_back(a);
    }
    return out;
}

TEST(IdentityTest, TellsTwoLanguagesWithoutSpacesApart) {
    const auto ja = japaneseAnswers();
    const auto zh = chineseAnswers();
    for (const auto& text : ja) EXPECT_TRUE(engine::wordTokens(text).empty());
    std::vector<std::string> prompts;
    for (std::size_t i = 0; i < ja.size(); ++i) prompts.push_back("prompt " + std::to_string(i));
    const auto fp = trainedOn(answers(prompts, ja));

    auto paired = runIdentityTest(fp, answers(prompts, zh), 0.01);
    ASSERT_TRUE(paired);
    EXPECT_EQ(paired->Method, IdentityMethod::Paired);
    EXPECT_FALSE(paired->Passed);

    auto twoSample = runIdentityTest(fp, answers({"another prompt"}, zh), 0.01);
    ASSERT_TRUE(twoSample);
    EXPECT_EQ(twoSample->Method, IdentityMethod::TwoSample);
    EXPECT_FALSE(twoSample->Passed);
    ASSERT_FALSE(twoSample->Differences.empty());
}

}  // namespace
}  // namespace pemtic::verification
