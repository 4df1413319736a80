#include "model/run/fleet_headline.hpp"

#include <algorithm>

#include "core/text/format.hpp"

namespace pemtic::model {

core::Verdict fleetRowVerdict(FleetVerdict verdict) {
    switch (verdict) {
        case FleetVerdict::Authentic: return core::Verdict::Authentic;
        case FleetVerdict::NotAuthentic: return core::Verdict::NotAuthentic;
        case FleetVerdict::Unchecked: break;
    }
    return core::Verdict::CouldNotCheck;
}

core::Headline fleetRowHeadline(const FleetRow& row) {
    core::Headline h;
    h.verdict = fleetRowVerdict(row.verdict);
    h.reason = row.verdict == FleetVerdict::Unchecked ? row.error : row.reason;
    h.subject = row.model.empty() || row.model == row.file ? row.file : core::concat(row.file, ", ", row.model);
    return h;
}

core::Headline fleetHeadline(const std::vector<FleetRow>& rows, std::string_view dir) {
    const auto count = [&](FleetVerdict v) {
        return static_cast<std::size_t>(std::ranges::count_if(rows, [v](const FleetRow& r) { return r.verdict == v; }));
    };
    const std::size_t authentic = count(FleetVerdict::Authentic);
    const std::size_t notAuthentic = count(FleetVerdict::NotAuthentic);
    const std::size_t unchecked = count(FleetVerdict::Unchecked);
    const std::string total = std::to_string(rows.size());
    core::Headline h;
    h.subject = core::concat("fleet ", dir);
    if (rows.empty()) {
        h.verdict = core::Verdict::CouldNotCheck;
        h.reason = "no fingerprint files";
    } else if (notAuthentic > 0) {
        h.verdict = core::Verdict::NotAuthentic;
        h.reason = core::concat(std::to_string(notAuthentic), " of ", total, " fingerprints not authentic");
        if (unchecked > 0) h.reason += core::concat(", ", std::to_string(unchecked), " not checked");
    } else if (unchecked > 0) {
        h.verdict = core::Verdict::CouldNotCheck;
        h.reason = core::concat(std::to_string(unchecked), " of ", total, " fingerprints not checked");
    } else {
        h.verdict = core::Verdict::Authentic;
        h.reason = core::concat(std::to_string(authentic), " of ", total, " fingerprints authentic");
    }
    return h;
}

}  // namespace pemtic::model
