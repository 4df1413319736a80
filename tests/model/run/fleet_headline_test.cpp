/*
 * Pins the exact wording of two headlines by building fleet rows in memory and comparing the
 * rendered lines as whole strings. fleetHeadline sums up a list of rows and fleetRowHeadline
 * states one row; both results pass through core::headlineLine, so a change in any of the three
 * shows up here.
 */
#include "model/run/fleet_headline.hpp"

#include <gtest/gtest.h>

namespace pemtic::model {
namespace {

FleetRow row(FleetVerdict v, std::string file) {
    FleetRow r;
    r.file = std::move(file);
    r.verdict = v;
    return r;
}

TEST(FleetHeadline, TheWorstVerdictLeadsWithACount) {
    using V = FleetVerdict;
    struct Case {
        std::vector<FleetVerdict> rows;
        std::string want;
    };
    // With five rows, two NotAuthentic and one Unchecked, the line leads with 2 of 5 and appends
    // the unchecked count. An empty list must read as not checked, never as authentic.
    const Case cases[] = {
        {{V::Authentic, V::Authentic}, "AUTHENTIC: 2 of 2 fingerprints authentic (fleet dir)"},
        {{V::Authentic, V::NotAuthentic, V::Unchecked, V::NotAuthentic, V::Authentic},
         "NOT AUTHENTIC: 2 of 5 fingerprints not authentic, 1 not checked (fleet dir)"},
        {{V::Unchecked, V::Authentic}, "COULD NOT CHECK: 1 of 2 fingerprints not checked (fleet dir)"},
        {{}, "COULD NOT CHECK: no fingerprint files (fleet dir)"},
    };
    for (const Case& c : cases) {
        std::vector<FleetRow> rows;
        for (FleetVerdict v : c.rows) rows.push_back(row(v, "f.json"));
        EXPECT_EQ(core::headlineLine(fleetHeadline(rows, "dir"), false), c.want);
    }
}

TEST(FleetHeadline, EachRowStatesItsFigureOrWhyItWasNotChecked) {
    FleetRow checked = row(FleetVerdict::NotAuthentic, "a.json");
    checked.model = "gpt-4o";
    checked.reason = "p = 0.0004 ≤ α = 0.01";
    FleetRow unchecked = row(FleetVerdict::Unchecked, "b.json");
    unchecked.error = "probe: connection refused";
    EXPECT_EQ(core::headlineLine(fleetRowHeadline(checked), false),
              "NOT AUTHENTIC: p = 0.0004 ≤ α = 0.01 (a.json, gpt-4o)");
    EXPECT_EQ(core::headlineLine(fleetRowHeadline(unchecked), false),
              "COULD NOT CHECK: probe: connection refused (b.json)");
}

}  // namespace
}  // namespace pemtic::model
