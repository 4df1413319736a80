#pragma once
// Decides whether a live MCP server is the server a baseline fingerprint
// describes: five aspect scores (identity, tool manifest, tool behaviour,
// timing, error behaviour), one weighted score, a threshold per aspect and
// for the whole, and the anomalies that explain a failure.

#include <string>
#include <vector>

#include "core/time.hpp"
#include "mcp/fingerprint.hpp"

namespace pemtic::mcp {

// Aspect scores from 0 to 1, and 1 minus the weighted score.
struct MCPVerificationDetails {
    double ServerInfoMatch = 0;
    double ManifestMatch = 0;
    double BehavioralMatch = 0;
    double TimingMatch = 0;
    double ErrorProfileMatch = 0;
    double DeviationScore = 0;
};

struct MCPVerificationResult {
    bool IsAuthentic = false;
    double ConfidenceScore = 0;          // 100 x weighted score, at most 99.9
    double MatchPercentage = 0;          // 100 x weighted score
    std::vector<std::string> Anomalies;  // empty: none (written as null)
    core::Time Timestamp;                // local time zone
    MCPVerificationDetails Details;
};

struct MCPVerifier {
    double ServerInfoThreshold = 0.9;
    double ManifestThreshold = 0.95;
    double BehavioralThreshold = 0.8;
    double TimingThreshold = 0.6;
    double ErrorProfileThreshold = 0.8;
    double OverallThreshold = 0.85;
    double ServerInfoWeight = 0.15;
    double ManifestWeight = 0.35;
    double BehavioralWeight = 0.25;
    double TimingWeight = 0.1;
    double ErrorProfileWeight = 0.15;

    // Cannot fail: every comparison has a value for empty or missing data.
    [[nodiscard]] MCPVerificationResult Verify(const MCPFingerprint& baseline, const MCPFingerprint& current) const;
    [[nodiscard]] MCPVerificationDetails compareFingerprints(const MCPFingerprint& baseline,
                                                             const MCPFingerprint& current) const;
    [[nodiscard]] double weightedScore(const MCPVerificationDetails& d) const;
};

// The verifier MCP mode uses; no option changes it.
MCPVerifier NewMCPVerifier();

double compareManifest(const std::vector<MCPToolManifest>& a, const std::vector<MCPToolManifest>& b);
double compareBehavioral(const std::vector<MCPToolProbe>& a, const std::vector<MCPToolProbe>& b);
double compareTiming(const MCPTimingProfile& a, const MCPTimingProfile& b);
double compareErrorProfile(const MCPErrorProfile& a, const MCPErrorProfile& b);

// Texts explaining the differences, baseline values first; empty when none.
std::vector<std::string> detectAnomalies(const MCPFingerprint& baseline, const MCPFingerprint& current,
                                         const MCPVerificationDetails& scores);

}  // namespace pemtic::mcp
