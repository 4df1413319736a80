#include "model/verification/verdict_headline.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace pemtic::verification {
namespace {

// Scores that pass the default thresholds, with one aspect set.
VerificationResult result(std::string rule, bool authentic, double behavioral, double match,
                          std::optional<double> p = std::nullopt) {
    VerificationResult r;
    r.Verdict = std::move(rule);
    r.IsAuthentic = authentic;
    r.Details.Scores = {behavioral, 0.9, 0.9, 0.9};
    r.MatchPercentage = match;
    if (p) {
        IdentityTestResult t;
        t.Alpha = 0.01;
        t.PValue = *p;
        t.Passed = *p > t.Alpha;
        r.IdentityTest = t;
    }
    return r;
}

TEST(VerdictHeadline, StatesTheRuleThatDecidedWithItsFigures) {
    struct Case {
        const char* name;
        VerificationResult result;
        core::Verdict verdict;
        std::string reason;
    };
    VerificationResult nanScore = result("score", false, std::nan(""), 90);
    VerificationResult twoFail = result("score", false, 0.834, 70);
    const Case cases[] = {
        {"test passes", result("test", true, 0.5, 50, 0.41), core::Verdict::Authentic, "p = 0.41 > α = 0.01"},
        {"test fails", result("test", false, 0.95, 95, 0.0004), core::Verdict::NotAuthentic, "p = 0.0004 ≤ α = 0.01"},
        {"score fails on an aspect", result("score", false, 0.834, 88), core::Verdict::NotAuthentic,
         "behavioral 83.4% < 85.0%"},
        {"score fails twice", twoFail, core::Verdict::NotAuthentic,
         "behavioral 83.4% < 85.0% and 1 more below threshold"},
        {"score passes", result("score", true, 0.9, 91.25), core::Verdict::Authentic, "weighted 91.2% ≥ 80.0%"},
        {"a NaN score fails", nanScore, core::Verdict::NotAuthentic, "behavioral NaN% < 85.0%"},
        {"both: the test fails", result("both", false, 0.9, 90, 0.001), core::Verdict::NotAuthentic,
         "p = 0.001 ≤ α = 0.01"},
        {"both: the score fails", result("both", false, 0.5, 90, 0.3), core::Verdict::NotAuthentic,
         "behavioral 50.0% < 85.0%"},
        {"both pass", result("both", true, 0.9, 90, 0.3), core::Verdict::Authentic,
         "p = 0.3 > α = 0.01; weighted 90.0% ≥ 80.0%"},
    };
    for (const Case& c : cases) {
        const core::Headline h = verificationHeadline(c.result, "openai gpt-4o");
        EXPECT_EQ(h.verdict, c.verdict) << c.name;
        EXPECT_EQ(h.reason, c.reason) << c.name;
        EXPECT_EQ(h.subject, "openai gpt-4o") << c.name;
    }
}

TEST(VerdictHeadline, NamesTheThresholdsTheVerifierUsed) {
    VerificationResult r = result("score", false, 0.9, 88);
    r.OverallThreshold = 0.9;
    EXPECT_EQ(verificationHeadline(r, "m").reason, "weighted 88.0% < 90.0%");
}

TEST(VerdictHeadline, DiffOfAFingerprintWithItselfIsAuthentic) {
    engine::TrelkFingerprint fp;
    fp.ModelID = "gpt-4o";
    fp.CryptographicHash = "abc";
    const core::Headline h = diffHeadline(fp, fp, VerifierSettings{});
    EXPECT_EQ(h.verdict, core::Verdict::Authentic);
    EXPECT_EQ(h.reason, "same fingerprint hash");
    EXPECT_EQ(h.subject, "gpt-4o");
}

TEST(VerdictHeadline, TrainedFingerprintIsNew) {
    engine::TrelkFingerprint fp;
    fp.ModelID = "m";
    fp.SampleSize = 50;
    EXPECT_EQ(core::headlineLine(trainedHeadline(fp, "fp.json"), false),
              "NEW: trained on 50 answers, saved to fp.json (m)");
    EXPECT_EQ(core::headlineLine(trainedHeadline(fp, ""), false), "NEW: trained on 50 answers (m)");
}

}  // namespace
}  // namespace pemtic::verification
