#include "model/verification/report.hpp"

#include <limits>
#include <sstream>

#include <gtest/gtest.h>

namespace pemtic::verification {
namespace {

VerificationResult sampleResult() {
    VerificationResult r;
    r.IsAuthentic = true;
    r.ConfidenceScore = 89.05;
    r.MatchPercentage = 84.25;
    r.Timestamp = core::Time::fromUnix(1'797'000'000, 123'000'000, 3600);
    r.Details = {{0.9, 0.85, 0.8, 0.8}, 0.1625};
    return r;
}

std::string printed(const VerificationResult& r) {
    std::ostringstream out;
    printVerification(r, out);
    return out.str();
}

std::string printedJSON(const VerificationResult& r) {
    std::ostringstream out;
    printVerificationJSON(r, out);
    return out.str();
}

TEST(PrintVerification, WithoutAnomalies) {
    EXPECT_EQ(printed(sampleResult()),
              "AUTHENTIC: weighted 84.2% ≥ 80.0%\n"
              "  Confidence Score: 89.0%\n"
              "  Match Percentage: 84.2%\n"
              "\n"
              "Detailed Analysis:\n"
              "  Behavioral Match: 90.0%\n"
              "  Pattern Match: 85.0%\n"
              "  Style Match: 80.0%\n"
              "  N-gram Match: 80.0%\n"
              "  Deviation Score: 0.163\n"
              "\n"
              "✓ No anomalies detected\n");
}

TEST(PrintVerification, WithAnomaliesInOrder) {
    VerificationResult r = sampleResult();
    r.IsAuthentic = false;
    r.Details.Scores[0] = 0.834;
    r.Anomalies = {"Emoji usage spike", "Response latency anomaly (baseline 100ms, current 300ms)"};
    const std::string text = printed(r);
    EXPECT_TRUE(text.starts_with("NOT AUTHENTIC: behavioral 83.4% < 85.0%\n")) << text;
    const std::string tail =
        "  Deviation Score: 0.163\n"
        "\n"
        "Anomalies Detected:\n"
        "  ⚠ Emoji usage spike\n"
        "  ⚠ Response latency anomaly (baseline 100ms, current 300ms)\n";
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
    EXPECT_EQ(text.find("No anomalies"), std::string::npos);
}

TEST(PrintVerification, NamesFromTheLibraryCannotSteerTheTerminal) {
    // Model ids, file names and reasons come from the files of -identify DIR.
    VerificationResult r = sampleResult();
    IdentificationResult id;
    id.Searched = 2;
    id.Alpha = 0.01;
    id.Candidates = {{.ModelID = "evil\x1b]0;owned\x07", .File = "a\rb.json", .PValue = 0.5, .Matches = true}};
    id.NotComparable = {{.ModelID = "m\x1b[2J", .File = "c\u202e.json", .Reason = "another\nline"}};
    r.Identification = id;
    const std::string text = printed(r);
    for (const char* raw : {"\x1b", "\x07", "\r", "\u202e", "another\nline"}) {
        SCOPED_TRACE(raw);
        EXPECT_EQ(text.find(raw), std::string::npos);
    }
    for (const char* shown : {"answers look like: evil\\x1b]0;owned\\x07 (p = 0.5)", "a\\rb.json",
                              "c\\u202e.json (m\\x1b[2J): another\\nline"}) {
        SCOPED_TRACE(shown);
        EXPECT_NE(text.find(shown), std::string::npos) << text;
    }
}

TEST(PrintVerificationJSON, IndentedWithAnEmptyAnomalyList) {
    EXPECT_EQ(printedJSON(sampleResult()),
              "{\n"
              "  \"status\": \"authentic\",\n"
              "  \"reason\": \"weighted 84.2% ≥ 80.0%\",\n"
              "  \"is_authentic\": true,\n"
              "  \"confidence_score\": 89.05,\n"
              "  \"match_percentage\": 84.25,\n"
              "  \"anomalies\": [],\n"
              "  \"timestamp\": \"2026-12-11T15:40:00.123+01:00\",\n"
              "  \"details\": {\n"
              "    \"behavioral_match\": 0.9,\n"
              "    \"pattern_match\": 0.85,\n"
              "    \"style_match\": 0.8,\n"
              "    \"ngram_match\": 0.8,\n"
              "    \"deviation_score\": 0.1625\n"
              "  }\n"
              "}\n");
}

TEST(PrintVerificationJSON, AnomalyListAndEscaping) {
    VerificationResult r = sampleResult();
    r.Anomalies = {"Emoji usage spike", "a <b> & c"};
    const std::string text = printedJSON(r);
    EXPECT_NE(text.find("  \"anomalies\": [\n"
                        "    \"Emoji usage spike\",\n"
                        "    \"a \\u003cb\\u003e \\u0026 c\"\n"
                        "  ],\n"),
              std::string::npos)
        << text;
}

TEST(PrintVerificationJSON, NonFiniteScoreWritesNothing) {
    VerificationResult r = sampleResult();
    r.MatchPercentage = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(printedJSON(r), "");
    EXPECT_FALSE(encodeVerificationResult(r, 0).has_value());
}

TEST(EncodeVerificationResult, CompactForm) {
    auto text = encodeVerificationResult(sampleResult(), 0);
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(*text,
              "{\"status\":\"authentic\",\"reason\":\"weighted 84.2% ≥ 80.0%\",\"is_authentic\":true,"
              "\"confidence_score\":89.05,\"match_percentage\":84.25,\"anomalies\":[],"
              "\"timestamp\":\"2026-12-11T15:40:00.123+01:00\",\"details\":{\"behavioral_match\":0.9,"
              "\"pattern_match\":0.85,\"style_match\":0.8,\"ngram_match\":0.8,\"deviation_score\":0.1625}}");
}

VerificationResult withIdentityTest(IdentityMethod method) {
    VerificationResult r = sampleResult();
    IdentityTestResult t;
    t.Method = method;
    t.N = 60;
    t.ReferenceN = method == IdentityMethod::Paired ? 60 : 400;
    t.Features = 251;
    t.Permutations = 9999;
    t.Alpha = 0.01;
    t.PValue = 0.0001;
    t.Passed = false;
    t.Differences = {{"chars_log", "answers 41 % shorter", 7.1, 6.57, -6.5},
                     {"bullet_lines", "bulleted lines 3.1x as often", 0.1, 0.31, 5.2},
                     {"em_dash_rate", "em dashes gone", 1.5, 0, -4}};
    r.IdentityTest = t;
    r.Verdict = "test";
    return r;
}

// The rule that decided says where the identity test goes: first when it
// decides alone, after the score's analysis otherwise.
TEST(PrintVerification, TheDecidingEvidenceComesFirst) {
    const std::string identityBlock =
        "Identity Test:\n"
        "  Method: paired (60 answers, each against the stored answer to the same prompt)\n"
        "  Features: 251\n"
        "  Permutations: 9999\n"
        "  Alpha: 0.01\n"
        "  P-value: 0.0001\n"
        "  Passed: false\n"
        "  Largest Differences:\n"
        "    - answers 41 % shorter\n"
        "    - bulleted lines 3.1x as often\n"
        "    - em dashes gone\n";
    const std::string analysis =
        "  Behavioral Match: 90.0%\n"
        "  Pattern Match: 85.0%\n"
        "  Style Match: 80.0%\n"
        "  N-gram Match: 80.0%\n"
        "  Deviation Score: 0.163\n";
    // The headline names the rule's figure: the test failed, the score passed.
    const std::string failedTest = "NOT AUTHENTIC: p = 0.0001 ≤ α = 0.01\n";
    const std::string passedScore = "AUTHENTIC: weighted 84.2% ≥ 80.0%\n";
    const std::string scores =
        "  Confidence Score: 89.0%\n"
        "  Match Percentage: 84.2%\n";
    const std::string end = "\n✓ No anomalies detected\n";
    struct Case {
        std::string basis;
        std::string text;
    };
    const Case cases[] = {
        {"test", failedTest +
                     "  Verdict Basis: test (the identity test decides; the weighted score is for information)\n" +
                     scores + "\n" + identityBlock + "\nDetailed Analysis (weighted score, for information):\n" +
                     analysis + end},
        {"both", failedTest + "  Verdict Basis: both (the weighted score and the identity test must both pass)\n" +
                     scores + "\nDetailed Analysis:\n" + analysis + "\n" + identityBlock + end},
        {"score", passedScore + "  Verdict Basis: score (the weighted score decides)\n" + scores +
                      "\nDetailed Analysis:\n" + analysis + "\n" + identityBlock + end},
    };
    for (const Case& c : cases) {
        VerificationResult r = withIdentityTest(IdentityMethod::Paired);
        r.Verdict = c.basis;
        r.IsAuthentic = c.basis == "score";
        EXPECT_EQ(printed(r), c.text) << c.basis;
    }

    EXPECT_NE(printed(withIdentityTest(IdentityMethod::TwoSample))
                  .find("  Method: two-sample (60 answers against 400 stored answers; assumes the current prompts "
                        "come from the same source as the training prompts)\n"),
              std::string::npos);

    // A fingerprint without answer features: the score decided, and the report says why the test did not run.
    VerificationResult unavailable = sampleResult();
    unavailable.Verdict = "score";
    unavailable.IdentityTestUnavailable = "the fingerprint has no per-answer features";
    EXPECT_NE(printed(unavailable)
                  .find("  Deviation Score: 0.163\n"
                        "\n"
                        "Identity Test: unavailable\n"
                        "  Reason: the fingerprint has no per-answer features\n"
                        "\n"
                        "✓ No anomalies detected\n"),
              std::string::npos);
}

TEST(PrintVerificationJSON, IdentityTestObjectAfterTheDetails) {
    auto text = encodeVerificationResult(withIdentityTest(IdentityMethod::TwoSample), 0);
    ASSERT_TRUE(text);
    EXPECT_NE(text->find("\"deviation_score\":0.1625},\"identity_test\":{\"method\":\"two-sample\",\"n\":60,"
                         "\"reference_n\":400,\"features\":251,\"permutations\":9999,\"alpha\":0.01,"
                         "\"p_value\":0.0001,\"passed\":false,\"verdict\":\"test\",\"assumption\":\"assumes the "
                         "current prompts come from the same source as the training prompts\",\"differences\":[{"
                         "\"feature\":\"chars_log\",\"description\":\"answers 41 % shorter\",\"reference\":7.1,"
                         "\"current\":6.57,\"score\":-6.5},"),
              std::string::npos)
        << *text;
    EXPECT_TRUE(text->ends_with("\"score\":-4}]},\"verdict_basis\":\"test\"}"));

    auto paired = encodeVerificationResult(withIdentityTest(IdentityMethod::Paired), 0);
    ASSERT_TRUE(paired);
    EXPECT_EQ(paired->find("assumption"), std::string::npos);

    // Without the test only the basis is added, after the members scripts already read.
    VerificationResult unavailable = sampleResult();
    unavailable.IdentityTestUnavailable = "no features";
    unavailable.Verdict = "score";
    const std::string before = *encodeVerificationResult(sampleResult(), 0);
    EXPECT_EQ(*encodeVerificationResult(unavailable, 0),
              before.substr(0, before.size() - 1) + ",\"verdict_basis\":\"score\"}");
}

}  // namespace
}  // namespace pemtic::verification
