// The README's "Modes and options" table against the program's own mode and
// option tables: each row lists exactly the options its mode takes (beyond
// the general and SIEM options every mode takes), and -json is taken only
// where the README's output section says the mode has a JSON form.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "cli/documents.hpp"
#include "cli/run_modes.hpp"
#include "support/test_paths.hpp"

using namespace pemtic;

namespace {

std::string readme() {
    std::ifstream in(std::string(PEMTIC_SOURCE_DIR) + "/README.md");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The text of the section that starts with heading, up to the next "### ".
std::string section(const std::string& text, const std::string& heading) {
    const auto from = text.find("\n" + heading + "\n");
    if (from == std::string::npos) return {};
    const auto to = text.find("\n### ", from + 1);
    return text.substr(from, to == std::string::npos ? std::string::npos : to - from);
}

// The options written as `-name` or `-name VALUE`.
std::set<std::string> optionNames(const std::string& text) {
    const auto isNameChar = [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '.' || c == '_' || c == '-';
    };
    std::set<std::string> names;
    for (auto at = text.find("`-"); at != std::string::npos; at = text.find("`-", at + 1)) {
        auto end = at + 2;
        while (end < text.size() && isNameChar(text[end])) ++end;
        if (end > at + 2 && end < text.size() && (text[end] == '`' || text[end] == ' '))
            names.insert(text.substr(at + 2, end - at - 2));
    }
    return names;
}

bool isSelector(cli::Mode mode, std::string_view option) {
    return std::ranges::find(cli::modeRow(mode).selectors, option) != cli::modeRow(mode).selectors.end();
}

// Each row's first cell, as the README names the modes.
const std::map<std::string, cli::Mode> kReadmeModes = {
    {"model workflow (train, verify)", cli::Mode::Model},
    {"fleet", cli::Mode::Fleet},
    {"model listing", cli::Mode::ListModels},
    {"fingerprint comparison", cli::Mode::Diff},
    {"MCP server", cli::Mode::McpServer},
    {"MCP configuration", cli::Mode::McpConfig},
    {"spool flush", cli::Mode::SiemFlush},
    {"version", cli::Mode::Version},
};

}  // namespace

TEST(ReadmeModes, EachRowListsTheOptionsItsModeTakes) {
    const std::string modes = section(readme(), "### Modes and options");
    ASSERT_FALSE(modes.empty());
    // The verdict options are listed once, below the table.
    const auto verdictFrom = modes.find("- verdict options:");
    ASSERT_NE(verdictFrom, std::string::npos);
    const std::string verdictText = modes.substr(verdictFrom, modes.find("\n- ", verdictFrom + 1) - verdictFrom);

    std::set<cli::Mode> seen;
    std::istringstream lines(modes);
    for (std::string line; std::getline(lines, line);) {
        if (!line.starts_with("| ") || line.starts_with("| mode ")) continue;
        const auto first = line.find(" | "), second = line.find(" | ", first + 3);
        ASSERT_NE(second, std::string::npos) << line;
        const std::string name = line.substr(2, first - 2);
        const auto mode = kReadmeModes.find(name);
        ASSERT_NE(mode, kReadmeModes.end()) << "a mode the test does not know: " << name;
        seen.insert(mode->second);
        SCOPED_TRACE(name);
        const std::string takesText = line.substr(second + 3);
        std::set<std::string> listed = optionNames(takesText);
        if (takesText.find("the verdict options") != std::string::npos) listed.merge(optionNames(verdictText));

        for (const auto& option : cli::describeOptions()) {
            // The general and SIEM options go with every mode; -verify and
            // -minverify are listed as having no effect.
            if (option.group == "general" || option.group == "output" || isSelector(mode->second, option.name) ||
                option.name == "verify" || option.name == "minverify")
                continue;
            const bool takes = (cli::modesTaking(option.name, option.group) & cli::bit(mode->second)) != 0;
            EXPECT_EQ(listed.contains(option.name), takes)
                << "-" << option.name << (takes ? " is taken but not listed" : " is listed but not taken");
        }
    }
    EXPECT_EQ(seen.size(), cli::modeRows().size()) << "the table has not one row per mode";
}

TEST(ReadmeModes, JsonIsTakenWhereTheOutputSectionSaysSo) {
    std::string output = section(readme(), "### Output");
    std::ranges::replace(output, '\n', ' ');
    const auto from = output.find("`-json` is taken by");
    ASSERT_NE(from, std::string::npos);
    const std::string sentence = output.substr(from, output.find("refuse it", from) - from);
    const std::map<cli::Mode, std::string> said = {
        {cli::Mode::Model, "the model workflow"}, {cli::Mode::ListModels, "the model listing"},
        {cli::Mode::McpServer, "both MCP modes"}, {cli::Mode::McpConfig, "both MCP modes"},
        {cli::Mode::Version, "`-version`"},       {cli::Mode::Fleet, "the fleet"},
        {cli::Mode::Diff, "the comparison"},      {cli::Mode::SiemFlush, "the spool flush"},
    };
    const auto refusedFrom = sentence.find("have no JSON form");
    ASSERT_NE(refusedFrom, std::string::npos) << sentence;
    for (const auto& row : cli::modeRows()) {
        SCOPED_TRACE(row.name);
        const auto at = sentence.find(said.at(row.mode));
        ASSERT_NE(at, std::string::npos) << sentence;
        // Named before "have no JSON form" and after its sentence's last ";": refused.
        const bool refused = at > sentence.rfind(';', refusedFrom);
        EXPECT_EQ(row.json, !refused) << sentence;
    }
}
