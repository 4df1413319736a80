#pragma once
// The headline of a fleet run and of each of its rows. The run states its
// worst verdict with a count, in the order the exit status ranks them: any
// fingerprint not authentic, else any not checked, else all authentic.

#include <string_view>
#include <vector>

#include "core/report/headline.hpp"
#include "model/run/fleet.hpp"

namespace pemtic::model {

core::Verdict fleetRowVerdict(FleetVerdict verdict);

// The row's verdict, its deciding figure (or why it was not checked) and its
// fingerprint file with the model.
core::Headline fleetRowHeadline(const FleetRow& row);

// "NOT AUTHENTIC: 2 of 5 fingerprints not authentic, 1 not checked (fleet
// DIR)"; "AUTHENTIC: 5 of 5 fingerprints authentic (fleet DIR)". An empty
// run could not check anything.
core::Headline fleetHeadline(const std::vector<FleetRow>& rows, std::string_view dir);

}  // namespace pemtic::model
