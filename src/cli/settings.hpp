#pragma once
// What the entry derives from the options before any mode runs.

#include "cli/options.hpp"
#include "siem/siem_config.hpp"
#include "verification/verifier.hpp"

namespace pemtic::cli {

// Copies the SIEM options unchanged, milliseconds turned into durations.
siem::SIEMConfig siemConfigFrom(const Options& opt);

// Negative weights become 0 and the rest are normalised to sum 1 (all 0.25,
// with a warning, when nothing is left); thresholds are clamped to [0, 1].
verification::VerifierSettings verifierSettingsFrom(const Options& opt);

// "error: unknown -promptset ..." text when the name is not one of the eight
// sets, else empty.
std::string promptSetError(const std::string& name);

}  // namespace pemtic::cli
