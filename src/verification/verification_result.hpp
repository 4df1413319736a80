#pragma once
// The outcome of one model verification: verdict, confidence, the weighted
// match and the per-aspect scores it was built from.

#include <string>
#include <vector>

#include "core/time.hpp"

namespace pemtic::verification {

// Aspect scores, nominally 0 to 1.
struct VerificationDetails {
    double BehavioralMatch = 0;
    double PatternMatch = 0;
    double StyleMatch = 0;
    double NgramMatch = 0;
    double DeviationScore = 0;  // 1 - the plain mean of the four scores
};

struct VerificationResult {
    bool IsAuthentic = false;
    double ConfidenceScore = 0;  // 0 to 99.9
    double MatchPercentage = 0;  // 100 x the weighted overall score
    // Anomaly messages in detection order. Empty means none: the JSON form
    // then writes null, and events leave the key out.
    std::vector<std::string> Anomalies;
    core::Time Timestamp;  // local time zone
    VerificationDetails Details;
};

}  // namespace pemtic::verification
