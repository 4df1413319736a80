#include "mcp/verifier.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "core/format.hpp"
#include "core/text.hpp"
#include "verification/similarity.hpp"

namespace pemtic::mcp {
namespace {

// Later entries of the same name replace earlier ones.
template <typename T>
std::map<std::string, const T*> indexBy(const std::vector<T>& items, std::string T::*name) {
    std::map<std::string, const T*> index;
    for (const auto& item : items) index[item.*name] = &item;
    return index;
}

// The mean over the union of names of per-name scores; a name on one side only scores 0.
template <typename T, typename Score>
double compareByName(const std::vector<T>& a, const std::vector<T>& b, std::string T::*name, Score score) {
    if (a.empty() && b.empty()) return 1;
    const auto indexA = indexBy(a, name);
    const auto indexB = indexBy(b, name);
    std::set<std::string> names;
    for (const auto& [n, _] : indexA) names.insert(n);
    for (const auto& [n, _] : indexB) names.insert(n);
    double total = 0;
    for (const auto& n : names) {
        const auto itA = indexA.find(n);
        const auto itB = indexB.find(n);
        if (itA != indexA.end() && itB != indexB.end()) total += score(*itA->second, *itB->second);
    }
    return total / static_cast<double>(names.size());
}

double toolManifestScore(const MCPToolManifest& a, const MCPToolManifest& b) {
    double points = 1;  // present on both sides
    double maximum = 3;
    if (a.InputSchemaHash == b.InputSchemaHash) points += 1;
    if (a.Description == b.Description)
        points += 1;
    else if (!a.Description.empty() && !b.Description.empty())
        points += 0.5;
    if (!a.OutputSchemaHash.empty() || !b.OutputSchemaHash.empty()) {
        maximum += 1;
        if (a.OutputSchemaHash == b.OutputSchemaHash) points += 1;
    }
    return points / maximum;
}

double toolProbeScore(const MCPToolProbe& a, const MCPToolProbe& b) {
    const double structure = a.ResponseStructure == b.ResponseStructure ? 1 : 0;
    const double types = verification::jaccard(a.ContentTypes, b.ContentTypes);
    const double errorFlag = a.IsError == b.IsError ? 1 : 0;
    const double hash = a.ResponseHash == b.ResponseHash ? 1 : 0;
    return 0.25 * (structure + types + errorFlag + hash);
}

std::vector<std::string> sortedNames(const std::vector<MCPToolManifest>& manifest) {
    std::vector<std::string> names;
    for (const auto& m : manifest) names.push_back(m.Name);
    std::ranges::sort(names);
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

}  // namespace

MCPVerifier NewMCPVerifier() { return MCPVerifier{}; }

double compareManifest(const std::vector<MCPToolManifest>& a, const std::vector<MCPToolManifest>& b) {
    return compareByName(a, b, &MCPToolManifest::Name, toolManifestScore);
}

double compareBehavioral(const std::vector<MCPToolProbe>& a, const std::vector<MCPToolProbe>& b) {
    return compareByName(a, b, &MCPToolProbe::ToolName, toolProbeScore);
}

double compareTiming(const MCPTimingProfile& a, const MCPTimingProfile& b) {
    const std::pair<double, double> pairs[] = {{a.InitializeMs, b.InitializeMs}, {a.AvgToolCallMs, b.AvgToolCallMs}};
    double total = 0;
    int counted = 0;
    for (const auto& [x, y] : pairs) {
        if (!(x > 0) && !(y > 0)) continue;
        ++counted;
        total += std::max(0.0, 1 - std::abs(x - y) / std::max(x, y));
    }
    return counted == 0 ? 1 : total / counted;
}

double compareErrorProfile(const MCPErrorProfile& a, const MCPErrorProfile& b) {
    const std::pair<std::int64_t, std::int64_t> pairs[] = {{a.InvalidMethodCode, b.InvalidMethodCode},
                                                           {a.MissingToolCode, b.MissingToolCode},
                                                           {a.InvalidParamsCode, b.InvalidParamsCode}};
    int counted = 0;
    int matches = 0;
    for (const auto& [x, y] : pairs) {
        if (x == 0 && y == 0) continue;
        ++counted;
        if (x == y) ++matches;
    }
    return counted == 0 ? 1 : static_cast<double>(matches) / counted;
}

MCPVerificationDetails MCPVerifier::compareFingerprints(const MCPFingerprint& baseline,
                                                        const MCPFingerprint& current) const {
    MCPVerificationDetails d;
    int equal = 0;
    if (baseline.ServerInfo.Name == current.ServerInfo.Name) ++equal;
    if (baseline.ServerInfo.Version == current.ServerInfo.Version) ++equal;
    if (baseline.ProtocolVersion == current.ProtocolVersion) ++equal;
    d[MCPAspect::ServerInfo] = equal / 3.0;
    d[MCPAspect::Manifest] = compareManifest(baseline.ToolManifest, current.ToolManifest);
    d[MCPAspect::Behavioral] = compareBehavioral(baseline.ToolProbes, current.ToolProbes);
    d[MCPAspect::Timing] = compareTiming(baseline.TimingProfile, current.TimingProfile);
    d[MCPAspect::ErrorProfile] = compareErrorProfile(baseline.ErrorProfile, current.ErrorProfile);
    d.DeviationScore = 1 - weightedScore(d);
    return d;
}

double MCPVerifier::weightedScore(const MCPVerificationDetails& d) const {
    return verification::weightedScore(Weights, d.Scores);
}

MCPVerificationResult MCPVerifier::Verify(const MCPFingerprint& baseline, const MCPFingerprint& current) const {
    const MCPVerificationDetails d = compareFingerprints(baseline, current);
    const double weighted = weightedScore(d);
    MCPVerificationResult r;
    r.IsAuthentic = weighted >= OverallThreshold && verification::allAtLeast(d.Scores, Thresholds);
    r.MatchPercentage = 100 * weighted;
    r.ConfidenceScore = std::min(r.MatchPercentage, 99.9);
    r.Anomalies = detectAnomalies(baseline, current, d);
    r.Timestamp = core::Time::now();
    r.Details = d;
    return r;
}

std::vector<std::string> detectAnomalies(const MCPFingerprint& baseline, const MCPFingerprint& current,
                                         const MCPVerificationDetails& scores) {
    std::vector<std::string> anomalies;
    if (baseline.ServerInfo.Name != current.ServerInfo.Name)
        anomalies.push_back("server name changed: " + core::quote(baseline.ServerInfo.Name) + " -> " +
                            core::quote(current.ServerInfo.Name));
    if (baseline.ServerInfo.Version != current.ServerInfo.Version)
        anomalies.push_back("server version changed: " + core::quote(baseline.ServerInfo.Version) + " -> " +
                            core::quote(current.ServerInfo.Version));

    const auto before = sortedNames(baseline.ToolManifest);
    const auto after = sortedNames(current.ToolManifest);
    for (const auto& name : after)
        if (!std::ranges::binary_search(before, name)) anomalies.push_back("new tool appeared: " + core::quote(name));
    for (const auto& name : before)
        if (!std::ranges::binary_search(after, name)) anomalies.push_back("tool removed: " + core::quote(name));

    if (scores[MCPAspect::Manifest] < 0.8) anomalies.push_back("significant tool manifest deviation");
    if (scores[MCPAspect::Behavioral] < 0.7) anomalies.push_back("tool behavioral responses changed significantly");
    if (scores[MCPAspect::Timing] < 0.4)
        anomalies.push_back(core::strformat("timing profile anomaly (init: %.0fms->%.0fms, avg tool: %.0fms->%.0fms)",
                                            baseline.TimingProfile.InitializeMs, current.TimingProfile.InitializeMs,
                                            baseline.TimingProfile.AvgToolCallMs, current.TimingProfile.AvgToolCallMs));
    if (scores[MCPAspect::ErrorProfile] < 0.6) anomalies.push_back("error handling behavior changed");
    return anomalies;
}

}  // namespace pemtic::mcp
