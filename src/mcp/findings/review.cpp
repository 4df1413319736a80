#include "mcp/findings/review.hpp"

namespace pemtic::mcp {

MCPReview reviewFindings(std::vector<Finding> findings, const ReviewInputs& in) {
    MCPReview r;
    r.Findings = std::move(findings);
    const bool errors = hasErrorFinding(r.Findings);
    const bool acceptable = in.acceptFindings && (in.baseline == nullptr || in.authentic);
    bool approvedBefore = !errors;
    if (in.baseline != nullptr && in.baseline->Approved) {
        // A person's earlier word holds for the server they looked at; one
        // that changed since is judged by its findings.
        // An unapproved baseline waits for a person only while an error
        // finding stands: one the checks no longer raise leaves nothing to look at.
        if (!*in.baseline->Approved)
            approvedBefore = !errors && in.authentic;
        else if (in.authentic)
            approvedBefore = true;
    }
    r.Approved = approvedBefore || acceptable;
    r.AcceptedNow = !approvedBefore && acceptable;
    r.AcceptRefused = !r.Approved && in.acceptFindings;
    r.ChangedSinceBaseline = in.baseline != nullptr && !in.authentic;
    return r;
}

bool approvalToStore(const MCPReview& review, const ReviewInputs& in) {
    if (in.baseline == nullptr || in.authentic) return review.Approved;
    return !hasErrorFinding(review.Findings) || in.acceptFindings;
}

}  // namespace pemtic::mcp
