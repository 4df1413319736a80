#pragma once
// The rules of the static checks, as data: one row per rule with its id,
// title, severity, category, help and, for the rules that read text, the
// patterns that find what the rule is about. A new text rule is one row; the
// other rows name what their own check (hidden characters, configuration
// hygiene, shadowing, verification anomalies) reports.
//
// Categories name an item of the OWASP MCP Top 10 where one fits. That list
// is still a beta, so its names live here and nowhere else.

#include <span>
#include <string_view>

#include "mcp/finding.hpp"

namespace pemtic::mcp {

// What a rule reads, and so which check applies it.
enum class RuleScope {
    Characters,     // single characters and runs in any text of a server (own check)
    Prose,          // descriptions, schema texts, server instructions: Patterns are applied
    Configuration,  // one server entry of a client configuration (own check)
    CrossServer,    // the servers of one configuration together (own check)
    Anomaly,        // a verification anomaly: Patterns hold the anomaly's leading text
};

struct FindingRule {
    std::string_view ID;    // stable; what CI suppressions refer to
    std::string_view Name;  // one word, upper camel case, as SARIF readers show it
    std::string_view Title;
    Severity Level;
    std::string_view Category;  // "MCP03 Tool Poisoning", or empty where no item fits
    std::string_view Help;      // why it matters and what to do about it
    RuleScope Scope;
    // RE2 syntax, matched case-insensitively, on text in which every run of
    // white space reads as one space. Empty for rules with a check of their own.
    std::span<const std::string_view> Patterns{};
};

// Every rule, ordered by id.
std::span<const FindingRule> findingRules();
// The rule with this id; an unknown id is a defect of the program, so it aborts.
const FindingRule& findingRule(std::string_view id);

// Rule ids the checks refer to.
inline constexpr std::string_view kRuleTagCharacters = "PT101";
inline constexpr std::string_view kRuleInvisibleControls = "PT102";
inline constexpr std::string_view kRuleOtherInvisible = "PT103";
inline constexpr std::string_view kRuleConfusable = "PT104";
inline constexpr std::string_view kRuleOffScreenText = "PT105";
inline constexpr std::string_view kRuleDuplicateToolName = "PT301";
inline constexpr std::string_view kRuleCrossServerReference = "PT302";
inline constexpr std::string_view kRulePlainTextSecret = "PT401";
inline constexpr std::string_view kRuleUnpinnedPackage = "PT402";
inline constexpr std::string_view kRulePlainHttp = "PT403";
inline constexpr std::string_view kRuleShellCommand = "PT404";
// Any verification anomaly no other anomaly rule claims.
inline constexpr std::string_view kRuleOtherAnomaly = "PT999";

// Names of env and header keys that hold a secret (RE2, case-insensitive,
// whole key), and the shapes of well-known credentials in any value.
std::string_view secretKeyNamePattern();
std::span<const std::string_view> secretValueShapes();

}  // namespace pemtic::mcp
