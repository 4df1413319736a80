#pragma once
// Whether a server's findings need a person before its baseline can be
// trusted. A server seen for the first time with a finding of severity
// error is not approved; it stays so, run after run, until a run with
// -mcp.accept-findings approves it after someone has looked.

#include <optional>
#include <vector>

#include "mcp/findings/finding.hpp"
#include "mcp/fingerprint/fingerprint.hpp"

namespace pemtic::mcp {

// The findings of one server in one run and what they mean for it.
struct MCPReview {
    std::vector<Finding> Findings;
    // The server may be relied on after this run: no error finding, or one
    // accepted now or earlier.
    bool Approved = true;
    // The approval was given by this run's -mcp.accept-findings.
    bool AcceptedNow = false;
    // -mcp.accept-findings was given for a server that changed since its
    // baseline, which it cannot approve: re-baselining can.
    bool AcceptRefused = false;
    // The server differs from its baseline, so -mcp.accept-findings alone
    // cannot approve it.
    bool ChangedSinceBaseline = false;

    [[nodiscard]] bool needsReview() const { return !Approved; }
    // Approval needs a new baseline, not just -mcp.accept-findings: the advice
    // to give whether or not the option was tried.
    [[nodiscard]] bool needsRebaseline() const { return !Approved && ChangedSinceBaseline; }
};

struct ReviewInputs {
    // The baseline's stored approval; absent without a baseline, or for a
    // baseline made before the checks existed.
    const MCPFingerprint* baseline = nullptr;
    // The live server matches the baseline (meaningful with a baseline only).
    bool authentic = false;
    bool acceptFindings = false;
};

// An approval given before holds as long as the server is unchanged; a
// baseline without one is judged by today's findings, like a new server, and
// so is an unchanged one left unapproved whose error findings are gone (the
// checks improved).
// -mcp.accept-findings approves a new server, or an unchanged one; never a
// server that changed since its baseline, since the person looked at
// something else.
MCPReview reviewFindings(std::vector<Finding> findings, const ReviewInputs& in);

// The approval to store with a fresh fingerprint of the server: the
// review's for an unchanged or new server; for a changed one, judged like a
// new server's.
bool approvalToStore(const MCPReview& review, const ReviewInputs& in);

}  // namespace pemtic::mcp
