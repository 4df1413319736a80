#pragma once
// The Markdown summaries of the model line, for a CI job's summary page
// (-summary, GITHUB_STEP_SUMMARY): a verification with its aspect scores
// against their thresholds and the identity test's largest differences, a
// fingerprint just trained, a fleet with one row per fingerprint.

#include <string>
#include <string_view>
#include <vector>

#include "core/report/headline.hpp"
#include "model/run/fleet.hpp"
#include "model/verification/verification_result.hpp"

namespace pemtic::model {

inline constexpr std::string_view kModelVerificationRun = "model verification";

// The headline (verificationHeadline), the table of aspect scores against
// their thresholds, the identity test and its largest differences, the
// closest known models (-identify), the anomalies and a stale fingerprint.
std::string verificationSummary(const verification::VerificationResult& result, const core::Headline& headline);

// The fleet's headline (fleetHeadline), then one row per fingerprint and
// the closest known models of each (-identify).
std::string fleetSummary(const std::vector<FleetRow>& rows, std::string_view dir);

}  // namespace pemtic::model
