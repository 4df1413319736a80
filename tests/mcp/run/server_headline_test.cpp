#include "mcp/run/server_headline.hpp"

#include <gtest/gtest.h>

#include "core/text/format.hpp"
#include "mcp/findings/finding_rules.hpp"

namespace pemtic::mcp {
namespace {

ServerRow row(ServerCheckStatus status, std::string name) {
    ServerRow r;
    r.name = std::move(name);
    r.status = status;
    return r;
}

TEST(ServerHeadline, ConfigurationStatesItsWorstServerWithCounts) {
    using S = ServerCheckStatus;
    struct Case {
        std::vector<ServerCheckStatus> rows;
        std::string want;
    };
    const Case cases[] = {
        {{S::Authentic, S::Authentic}, "AUTHENTIC: 2 of 2 servers authentic (config c.json)"},
        {{S::Authentic, S::New}, "NEW: 1 of 2 servers new, 1 authentic (config c.json)"},
        {{S::Unreachable, S::Changed, S::NeedsReview, S::NeedsReview, S::Skipped},
         "NOT AUTHENTIC: 1 of 5 servers changed, 2 need review, 2 not checked (config c.json)"},
        {{S::Failed, S::NeedsReview}, "NEEDS REVIEW: 1 of 2 servers needs review, 1 not checked (config c.json)"},
        {{S::Failed}, "COULD NOT CHECK: 1 of 1 servers not checked (config c.json)"},
        {{}, "COULD NOT CHECK: no servers (config c.json)"},
    };
    for (const Case& c : cases) {
        std::vector<ServerRow> rows;
        for (ServerCheckStatus s : c.rows) rows.push_back(row(s, "files"));
        EXPECT_EQ(core::headlineLine(configHeadline(rows, "c.json"), false), c.want);
    }
}

TEST(ServerHeadline, OneServerSaysWhyInEachState) {
    MCPVerificationResult changed;
    changed.Anomalies = {MCPAnomaly("PT901", "tool \"read\" description changed"),
                         MCPAnomaly("PT902", "timing differs", Severity::Note),
                         MCPAnomaly("PT903", "tool \"write\" added")};
    MCPVerificationResult authentic;
    authentic.IsAuthentic = true;
    authentic.MatchPercentage = 98.04;
    Finding error;
    error.Rule = &findingRule("PT101");
    error.Tool = "read";
    MCPFingerprint fresh;
    fresh.ToolManifest.resize(3);

    const auto check = [](ServerCheckStatus status) {
        ServerCheck c;
        c.status = status;
        c.server = "files";
        return c;
    };
    struct Case {
        ServerCheck check;
        std::string want;
    };
    std::vector<Case> cases;
    ServerCheck notAuthentic = check(ServerCheckStatus::Changed);
    notAuthentic.verification = changed;
    cases.push_back({notAuthentic, "NOT AUTHENTIC: tool \"read\" description changed, and 1 more (files)"});
    ServerCheck same = check(ServerCheckStatus::Authentic);
    same.verification = authentic;
    cases.push_back({same, "AUTHENTIC: no failing difference from the baseline, match 98.0% (files)"});
    ServerCheck probed = check(ServerCheckStatus::New);
    probed.current = fresh;
    cases.push_back({probed, "NEW: no baseline; 3 tools fingerprinted (files)"});
    ServerCheck review = check(ServerCheckStatus::NeedsReview);
    review.review.Findings = {error};
    cases.push_back({review, core::concat("NEEDS REVIEW: PT101 ", findingRule("PT101").Title,
                                          ": read (review, then -mcp.accept-findings) (files)")});
    ServerCheck down = check(ServerCheckStatus::Unreachable);
    down.error = core::Error("connect: connection refused");
    cases.push_back({down, "COULD NOT CHECK: connect: connection refused (files)"});
    for (const Case& c : cases) EXPECT_EQ(core::headlineLine(serverHeadline(c.check), false), c.want);
}

}  // namespace
}  // namespace pemtic::mcp
