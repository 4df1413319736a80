#include "mcp/run/server_headline.hpp"

#include <algorithm>
#include <array>

#include "core/text/format.hpp"
#include "mcp/findings/finding_rules.hpp"

namespace pemtic::mcp {
namespace {

std::string matchText(double percentage) { return core::strformat("match %.1f%%", percentage); }

std::string plural(std::size_t n, std::string_view one, std::string_view many) {
    return core::concat(std::to_string(n), " ", n == 1 ? one : many);
}

// "first, and 2 more" for the first of n items.
std::string firstOf(std::string first, std::size_t n) {
    if (n <= 1) return first;
    return core::concat(first, ", and ", std::to_string(n - 1), " more");
}

std::string changedReason(const MCPVerificationResult& v) {
    const auto failing = static_cast<std::size_t>(std::ranges::count_if(v.Anomalies, &MCPAnomaly::fails));
    return firstOf(firstFailingAnomaly(v), failing);
}

std::string reviewReason(const MCPReview& review) {
    std::string first;
    std::size_t errors = 0;
    for (const Finding& f : review.Findings) {
        if (f.severity() != Severity::Error || f.Accepted) continue;
        if (errors++ == 0) first = core::concat(f.ruleID(), " ", f.Rule->Title, f.Tool.empty() ? "" : ": ", f.Tool);
    }
    if (errors == 0) return "error findings wait for a person (-mcp.accept-findings)";
    return core::concat(firstOf(first, errors), " (review, then -mcp.accept-findings)");
}

std::string authenticReason(double matchPercentage) {
    return core::concat("no failing difference from the baseline, ", matchText(matchPercentage));
}

}  // namespace

core::Headline mcpVerificationHeadline(const MCPVerificationResult& v, const MCPReview* review, std::string subject) {
    core::Headline h;
    h.subject = std::move(subject);
    if (!v.IsAuthentic) {
        h.verdict = core::Verdict::NotAuthentic;
        h.reason = changedReason(v);
    } else if (review != nullptr && review->needsReview()) {
        h.verdict = core::Verdict::NeedsReview;
        h.reason = reviewReason(*review);
    } else {
        h.verdict = core::Verdict::Authentic;
        h.reason = authenticReason(v.MatchPercentage);
    }
    return h;
}

core::Verdict serverVerdict(ServerCheckStatus status) {
    switch (status) {
        case ServerCheckStatus::New: return core::Verdict::New;
        case ServerCheckStatus::Authentic: return core::Verdict::Authentic;
        case ServerCheckStatus::Changed: return core::Verdict::NotAuthentic;
        case ServerCheckStatus::NeedsReview: return core::Verdict::NeedsReview;
        case ServerCheckStatus::Unreachable:
        case ServerCheckStatus::Skipped:
        case ServerCheckStatus::Failed: break;
    }
    return core::Verdict::CouldNotCheck;
}

core::Headline serverHeadline(const ServerCheck& check) {
    core::Headline h;
    h.verdict = serverVerdict(check.status);
    h.subject = check.server;
    switch (check.status) {
        case ServerCheckStatus::New:
            if (check.current)
                h.reason = core::concat("no baseline; ", plural(check.current->ToolManifest.size(), "tool", "tools"),
                                        " fingerprinted");
            break;
        case ServerCheckStatus::Authentic:
            if (check.verification)
                h.reason = core::concat("no failing difference from the baseline, ",
                                        matchText(check.verification->MatchPercentage));
            break;
        case ServerCheckStatus::Changed:
            if (check.verification) h.reason = changedReason(*check.verification);
            break;
        case ServerCheckStatus::NeedsReview: h.reason = reviewReason(check.review); break;
        case ServerCheckStatus::Unreachable:
        case ServerCheckStatus::Skipped:
        case ServerCheckStatus::Failed:
            if (check.error) h.reason = check.error->message();
            break;
    }
    return h;
}

core::Headline serverRowHeadline(const ServerRow& row) {
    core::Headline h;
    h.verdict = serverVerdict(row.status);
    h.subject = row.name;
    switch (row.status) {
        case ServerCheckStatus::New:
            if (row.tools)
                h.reason = core::concat("no baseline; ", plural(*row.tools, "tool", "tools"), " fingerprinted");
            break;
        case ServerCheckStatus::Authentic:
            if (row.matchPercentage) h.reason = authenticReason(*row.matchPercentage);
            break;
        case ServerCheckStatus::Changed:
            h.reason = row.verification ? changedReason(*row.verification) : row.firstAnomaly;
            break;
        case ServerCheckStatus::NeedsReview:
            h.reason = row.review ? reviewReason(*row.review) : row.firstAnomaly;
            break;
        case ServerCheckStatus::Unreachable:
        case ServerCheckStatus::Skipped:
        case ServerCheckStatus::Failed: h.reason = row.firstAnomaly; break;
    }
    return h;
}

core::Headline configHeadline(const std::vector<ServerRow>& rows, std::string_view configPath) {
    // Worst first: the order the headline names the counts in.
    struct Group {
        core::Verdict verdict;
        std::string_view one;
        std::string_view many;
        std::size_t n = 0;
    };
    std::array<Group, 5> groups = {{{core::Verdict::NotAuthentic, "changed", "changed"},
                                    {core::Verdict::NeedsReview, "needs review", "need review"},
                                    {core::Verdict::CouldNotCheck, "not checked", "not checked"},
                                    {core::Verdict::New, "new", "new"},
                                    {core::Verdict::Authentic, "authentic", "authentic"}}};
    for (const ServerRow& r : rows)
        for (Group& g : groups)
            if (g.verdict == serverVerdict(r.status)) ++g.n;
    core::Headline h;
    h.subject = core::concat("config ", configPath);
    h.verdict = core::Verdict::CouldNotCheck;
    if (rows.empty()) {
        h.reason = "no servers";
        return h;
    }
    for (const Group& g : groups) {
        if (g.n == 0) continue;
        if (h.reason.empty()) {
            h.verdict = g.verdict;
            h.reason = core::concat(std::to_string(g.n), " of ", std::to_string(rows.size()), " servers ",
                                    g.n == 1 ? g.one : g.many);
        } else {
            h.reason += core::concat(", ", std::to_string(g.n), " ", g.n == 1 ? g.one : g.many);
        }
    }
    return h;
}

}  // namespace pemtic::mcp
