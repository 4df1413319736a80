#pragma once
// A fleet run: every model fingerprint file of a directory verified against
// its own stored provider, model and endpoint, a few at a time, one event per
// fingerprint and a summary table at the end.

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/context.hpp"
#include "core/base/error.hpp"
#include "core/report/report_style.hpp"
#include "model/run/options.hpp"
#include "model/verification/verifier.hpp"
#include "siem/sink.hpp"

namespace pemtic::model {

inline constexpr int kMaxFleetParallel = 8;

enum class FleetVerdict { Authentic, NotAuthentic, Unchecked };

// One line of the summary.
struct FleetRow {
    std::string file;  // the file name inside the fleet directory
    std::string model;
    std::string endpoint;  // as stored; empty: the provider's own
    FleetVerdict verdict = FleetVerdict::Unchecked;
    std::string basis;  // what decided the verdict: "test", "score" or "both"
    double matchPct = 0;
    std::optional<double> identityP;  // when the identity test ran
    std::string firstAnomaly;
    std::string error;                      // why it could not be checked
    std::string identification;             // with -identify: which known model the answers resemble
    std::string reason;                     // the deciding figure of a checked row (verificationHeadline)
    std::optional<std::int64_t> staleDays;  // the fingerprint's age when older than 90 days
};

// The model fingerprint files of dir (*.json, sorted by name).
core::Result<std::vector<std::string>> fleetFiles(const std::string& dir);

// 2 when any fingerprint is not authentic, else 1 when any could not be
// checked, else 0.
int fleetExitStatus(const std::vector<FleetRow>& rows);

// The run's headline (fleetHeadline about dir), a count line, the table
// (one header line and one line per row, fitted to style.width when set),
// then with -identify one line per checked fingerprint naming the closest
// known models.
void printFleetSummary(const std::vector<FleetRow>& rows, std::string_view dir, std::ostream& out,
                       const core::ReportStyle& style = {});

// Verifies every fingerprint of opt.fleet; ctx bounds the whole run and each
// fingerprint also gets opt.timeout seconds of its own. Returns the exit status.
int runFleet(const Options& opt, const verification::VerifierSettings& settings, siem::SIEMSink& sink,
             const core::Context& ctx, Streams io);

}  // namespace pemtic::model
