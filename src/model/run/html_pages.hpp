#pragma once
// The HTML pages of the model line (-html FILE): a verification, a fleet run
// and a comparison of two fingerprints. Each is one self-contained page
// (core/report/html_page.hpp) opening with the run's headline.

#include <string>
#include <vector>

#include "core/base/error.hpp"
#include "core/report/headline.hpp"
#include "model/engine/fingerprint.hpp"
#include "model/run/fleet.hpp"
#include "model/verification/verification_result.hpp"
#include "model/verification/verifier.hpp"

namespace pemtic::model {

// The aspect scores against their thresholds, the identity test's largest
// feature differences and its permutation distribution with the observed
// statistic marked, the anomalies.
std::string verificationPage(const verification::VerificationResult& result, const core::Headline& headline);

// A verification that could not reach a verdict: the headline says why.
std::string uncheckedPage(const core::Headline& headline);

// A fingerprint just trained (-trainonly): what it holds.
std::string trainingPage(const engine::TrelkFingerprint& fp, const core::Headline& headline);

// One row per fingerprint: a traffic light (green authentic, red not
// authentic, yellow authentic but stale, grey not checked), its p-value,
// match and what decided.
std::string fleetPage(const std::vector<FleetRow>& rows, const core::Headline& headline);

// The changes from the first fingerprint to the second as diverging bars
// (relative changes), the second's scores against the first with their
// thresholds, and every compared figure in a table.
std::string diffPage(const engine::TrelkFingerprint& first, const engine::TrelkFingerprint& second,
                     const verification::VerifierSettings& settings, const core::Headline& headline);

// -diff's page: loads both files and saves the page to path. Errors: "load
// <path>: ...", "write html report <path>: ...".
core::Status writeDiffPage(const std::string& path1, const std::string& path2,
                           const verification::VerifierSettings& settings, const std::string& path,
                           bool followSymlinks);

}  // namespace pemtic::model
