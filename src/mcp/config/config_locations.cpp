#include "mcp/config/config_locations.hpp"

#include <filesystem>
#include <map>

#include "core/text/format.hpp"
#include "core/text/text.hpp"

namespace pemtic::mcp {

std::vector<ConfigSource> userConfigLocations(const EnvironmentLookup& env) {
    const auto home = env("HOME");
    if (!home || home->empty()) return {};
    const auto under = [](const std::string& base, std::string_view rest) {
        return (std::filesystem::path(base) / rest).string();
    };
    const auto dirOr = [&](std::string_view variable, std::string_view fallback) {
        const auto value = env(variable);
        return value && !value->empty() ? *value : under(*home, fallback);
    };
    const std::string config = dirOr("XDG_CONFIG_HOME", ".config");
    const std::string code = under(config, "Code/User");
    return {
        {under(config, "Claude/claude_desktop_config.json"), "claude-desktop", "Claude Desktop"},
        {under(*home, ".claude.json"), "claude-code", "Claude Code"},
        {under(*home, ".cursor/mcp.json"), "cursor", "Cursor"},
        {under(code, "mcp.json"), "vscode", "VS Code"},
        {under(dirOr("COPILOT_HOME", ".copilot"), "mcp-config.json"), "copilot", "GitHub Copilot CLI"},
        {under(*home, ".codeium/windsurf/mcp_config.json"), "windsurf", "Windsurf"},
        {under(config, "zed/settings.json"), "zed", "Zed"},
        {under(*home, ".gemini/settings.json"), "gemini", "Gemini CLI"},
        {under(dirOr("CODEX_HOME", ".codex"), "config.toml"), "codex", "Codex CLI"},
        {under(*home, ".continue/config.yaml"), "continue", "Continue"},
        {under(config, "opencode/opencode.json"), "opencode", "opencode"},
        {under(config, "opencode/opencode.jsonc"), "opencode-jsonc", "opencode"},
        {under(code, "globalStorage/saoudrizwan.claude-dev/settings/cline_mcp_settings.json"), "cline", "Cline"},
        {under(*home, ".cline/data/settings/cline_mcp_settings.json"), "cline-cli", "Cline CLI"},
        {under(code, "globalStorage/rooveterinaryinc.roo-cline/settings/mcp_settings.json"), "roo-code", "Roo Code"},
        {under(*home, ".lmstudio/mcp.json"), "lmstudio", "LM Studio"},
    };
}

std::vector<ConfigSource> listedConfigSources(std::string_view option) {
    std::vector<ConfigSource> sources;
    while (!option.empty()) {
        const std::size_t comma = option.find(',');
        const std::string_view piece = core::trimSpace(option.substr(0, comma));
        option = comma == std::string_view::npos ? std::string_view() : option.substr(comma + 1);
        if (!piece.empty()) sources.push_back({std::string(piece), {}, {}});
    }
    namespace fs = std::filesystem;
    const auto count = [&](const auto& labelOf) {
        std::map<std::string, int> uses;
        for (const auto& s : sources) ++uses[labelOf(s)];
        return uses;
    };
    for (auto& s : sources) s.label = fs::path(s.path).stem().string();
    // Two files of one name: told apart by their extensions (config.toml,
    // config.yaml), else by their directories (.cursor/mcp.json, .vscode/mcp.json).
    const auto stems = count([](const ConfigSource& s) { return s.label; });
    const auto withExtension = [](const ConfigSource& s) {
        std::string extension = fs::path(s.path).extension().string();
        if (!extension.empty()) extension.erase(0, 1);
        return extension.empty() ? s.label : s.label + "-" + extension;
    };
    const auto extensions = count(withExtension);
    for (auto& s : sources) {
        if (stems.at(s.label) < 2) continue;
        const std::string byExtension = withExtension(s);
        if (extensions.at(byExtension) < 2) {
            s.label = byExtension;
            continue;
        }
        std::error_code ec;
        const fs::path absolute = fs::absolute(s.path, ec);
        const std::string parent = (ec ? fs::path(s.path) : absolute).parent_path().filename().string();
        if (!parent.empty()) s.label = parent + "-" + s.label;
    }
    std::map<std::string, int> seen;
    for (auto& s : sources)
        if (const int n = ++seen[s.label]; n > 1) s.label += core::concat("-", std::to_string(n));
    return sources;
}

}  // namespace pemtic::mcp
