// The fleet summary: the run's headline, a count line, then a table with one
// row per fingerprint, fitted to a terminal's width (a pipe gets every cell
// whole).

#include <ostream>

#include "core/report/table.hpp"
#include "core/text/format.hpp"
#include "core/text/terminal_text.hpp"
#include "model/run/fleet.hpp"
#include "model/run/fleet_headline.hpp"

namespace pemtic::model {
namespace {

// The verdict, basis, match, p-value and stale columns are never cut.
constexpr std::size_t kVerdictColumn = 3;

std::vector<std::string> cellsOf(const FleetRow& r) {
    const bool checked = r.verdict != FleetVerdict::Unchecked;
    std::string last = "-";
    if (!checked)
        last = "error: " + r.error;
    else if (!r.firstAnomaly.empty())
        last = r.firstAnomaly;
    // Names, addresses and errors come from files and providers: escaped, and
    // cut only to fit a terminal (the table does), so cron mail keeps every endpoint.
    return {core::terminalText(r.file, 0),
            r.model.empty() ? "-" : core::terminalText(r.model, 0),
            r.endpoint.empty() ? "(provider default)" : core::terminalText(r.endpoint, 0),
            std::string(core::verdictWord(fleetRowVerdict(r.verdict))),
            r.basis.empty() ? "-" : r.basis,
            checked ? core::strformat("%.1f%%", r.matchPct) : "-",
            r.identityP ? core::strformat("%.4g", *r.identityP) : "-",
            r.staleDays ? core::concat(std::to_string(*r.staleDays), " days") : "-",
            core::terminalText(last)};
}

}  // namespace

void printFleetSummary(const std::vector<FleetRow>& rows, std::string_view dir, std::ostream& out,
                       const core::ReportStyle& style) {
    out << core::headlineLine(fleetHeadline(rows, dir), style.colour) << "\n";
    std::size_t counts[3] = {};
    for (const auto& r : rows) ++counts[static_cast<int>(r.verdict)];
    out << "Fleet verification: " << rows.size() << " fingerprints, " << counts[0] << " authentic, " << counts[1]
        << " not authentic, " << counts[2] << " not checked\n";

    core::Table table;
    table.heading = {"FINGERPRINT", "MODEL",   "ENDPOINT", "VERDICT",      "BASIS",
                     "MATCH",       "P-VALUE", "STALE",    "FIRST ANOMALY"};
    table.keepWhole = {kVerdictColumn, 4, 5, 6, 7};
    table.colourColumn = kVerdictColumn;
    for (const auto& r : rows) {
        table.rows.push_back(cellsOf(r));
        table.rowColours.push_back(core::verdictColour(fleetRowVerdict(r.verdict)));
    }
    core::writeTable(table, style.width, out, style.colour);
    bool headed = false;
    for (const auto& r : rows) {
        if (r.identification.empty()) continue;
        if (!headed) out << "\nClosest known models (-identify):\n";
        headed = true;
        out << core::terminalText(r.file, 0) << ": " << core::terminalText(r.identification, 0) << "\n";
    }
}

}  // namespace pemtic::model
