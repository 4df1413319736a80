#pragma once
// The headline of a model verification, of a fingerprint comparison (-diff)
// and of a fingerprint just trained: the verdict, the figure that decided it
// and the model. Text, JSON, Markdown and HTML reports all state these.

#include <string>
#include <string_view>

#include "core/report/headline.hpp"
#include "model/engine/fingerprint.hpp"
#include "model/verification/verification_result.hpp"
#include "model/verification/verifier.hpp"

namespace pemtic::verification {

// AUTHENTIC or NOT AUTHENTIC by the rule that decided (result.Verdict): the
// identity test's p-value against α ("p = 0.0004 ≤ α = 0.01"), the first
// threshold that failed with both numbers ("behavioral 83.4% < 85.0%") or
// the weighted score against its threshold when all passed. subject names
// the model ("openai gpt-4o").
core::Headline verificationHeadline(const VerificationResult& result, std::string subject);

// Whether the second fingerprint would pass as the first's model by the
// weighted score and its thresholds: AUTHENTIC ("weighted 91.2% ≥ 80.0%",
// or "same fingerprint hash") or NOT AUTHENTIC with the first threshold that
// failed. The subject names both models.
core::Headline diffHeadline(const engine::TrelkFingerprint& first, const engine::TrelkFingerprint& second,
                            const VerifierSettings& settings);

// NEW: a fingerprint trained from n answers ("trained on 50 answers, saved
// to fp.json" when savedTo is not empty), about its model.
core::Headline trainedHeadline(const engine::TrelkFingerprint& fp, std::string_view savedTo);

// "behavioral 83.4% < 85.0%" for the first aspect below its threshold, then
// the weighted score against the overall threshold; the passing form
// "weighted 91.2% ≥ 80.0%" when none failed. A NaN score fails.
std::string thresholdReason(const ModelScores& scores, const ModelScores& thresholds, double overall,
                            double overallThreshold);

}  // namespace pemtic::verification
