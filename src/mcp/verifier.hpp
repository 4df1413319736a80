#pragma once
// Decides whether a live MCP server is the server a baseline fingerprint
// describes: five aspect scores (identity, tool manifest, tool behaviour,
// timing, error behaviour), one weighted score, a threshold per aspect and
// for the whole, and the anomalies that explain a failure.

#include <array>
#include <string>
#include <vector>

#include "core/time.hpp"
#include "mcp/fingerprint.hpp"
#include "verification/aspects.hpp"

namespace pemtic::mcp {

// The aspects a server is compared on, in the order of kMCPAspects.
enum class MCPAspect { ServerInfo, Manifest, Behavioral, Timing, ErrorProfile };

inline constexpr std::array<verification::AspectRow, 5> kMCPAspects = {{
    {"Server Info Match", "server_info_match", "", 0.15, 0.9},
    {"Manifest Match", "manifest_match", "", 0.35, 0.95},
    {"Behavioral Match", "behavioral_match", "", 0.25, 0.8},
    {"Timing Match", "timing_match", "", 0.1, 0.6},
    {"Error Profile Match", "error_profile_match", "", 0.15, 0.8},
}};

using MCPScores = verification::AspectValues<kMCPAspects.size()>;

// Aspect scores from 0 to 1, and 1 minus the weighted score.
struct MCPVerificationDetails {
    MCPScores Scores{};
    double DeviationScore = 0;

    [[nodiscard]] double operator[](MCPAspect a) const { return Scores[verification::row(a)]; }
    double& operator[](MCPAspect a) { return Scores[verification::row(a)]; }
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
    MCPScores Weights = verification::defaultWeights(kMCPAspects);
    MCPScores Thresholds = verification::defaultThresholds(kMCPAspects);
    double OverallThreshold = 0.85;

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
