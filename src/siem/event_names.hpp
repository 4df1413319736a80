#pragma once
// The names events and sinks carry unless the user sets others: the app and
// source fields of the events and the sinks' default source, index, log
// type, time field and stream labels.

namespace pemtic::siem {

inline constexpr const char* kEventApp = "ai-trelk";
inline constexpr const char* kModelEventSource = "ai-trelk";
inline constexpr const char* kMCPEventSource = "ai-trelk-mcp";

inline constexpr const char* kDefaultSplunkSource = "ai-trelk";
inline constexpr const char* kDefaultElasticIndex = "ai-trelk-verifications";
inline constexpr const char* kDefaultSentinelLogType = "AITRELKVerifications";
inline constexpr const char* kDefaultSentinelTimeField = "event_utc";
inline constexpr const char* kDefaultLokiLabels = "app=ai-trelk";

}  // namespace pemtic::siem
