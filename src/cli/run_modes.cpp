#include "cli/run_modes.hpp"

namespace pemtic::cli {
namespace {

constexpr std::array<std::string_view, 2> kVersionSelectors = {"version", "V"};
constexpr std::array<std::string_view, 2> kDiffSelectors = {"diff1", "diff2"};
constexpr std::array<std::string_view, 1> kListSelectors = {"listmodels"};
constexpr std::array<std::string_view, 1> kFlushSelectors = {"siem.flush"};
constexpr std::array<std::string_view, 1> kFleetSelectors = {"fleet"};
constexpr std::array<std::string_view, 3> kServerSelectors = {"mcpprobe", "mcpcmd", "mcpload"};
constexpr std::array<std::string_view, 1> kConfigSelectors = {"mcpconfig"};

constexpr std::array<Example, 5> kModelExamples = {{
    {"Train a fingerprint of a model by probing it, save it and stop:",
     "export OPENAI_API_KEY=...\n"
     "pemtic -provider openai -model gpt-4o -analysegenome 60 -savefp gpt4o.json -trainonly"},
    {"Train from answers collected elsewhere (JSON lines on standard input):",
     "pemtic -trainstdin -modelid my-model -savefp my-model.json -trainonly < answers.jsonl"},
    {"Verify the model later and ship the verdict to Splunk, keeping the event on disk if the collector is down:",
     "PEMTIC_SPLUNK_TOKEN=... pemtic -loadfp gpt4o.json -siem splunk \\\n"
     "    -splunk.url https://splunk.example:8088 -siem.spool /var/lib/pemtic/spool"},
    {"Verify answers from a gateway log as JSON, and name the known model they resemble most:",
     "pemtic -loadfp gpt4o.json -verifystdin -identify /var/lib/pemtic/library -json < answers.jsonl"},
    {"Try it without any provider on the built-in demo data (the verdict is \"not authentic\", status 2):",
     "pemtic -demo -analysegenome 0"},
}};
constexpr std::array<Example, 1> kFleetExamples = {{
    {"Verify every stored fingerprint of a directory, two at a time:", "pemtic -fleet /var/lib/pemtic/models"},
}};
constexpr std::array<Example, 1> kDiffExamples = {{
    {"Compare two fingerprints:", "pemtic -diff1 january.json -diff2 june.json"},
}};
constexpr std::array<Example, 1> kListExamples = {{
    {"List the models a key may call:", "pemtic -listmodels -provider anthropic"},
}};
constexpr std::array<Example, 1> kServerExamples = {{
    {"Fingerprint an MCP server, then verify it later:",
     "pemtic -mcpprobe http://127.0.0.1:3000/mcp -mcpsave server.json\n"
     "pemtic -mcpprobe http://127.0.0.1:3000/mcp -mcpload server.json -mcpverify"},
}};
constexpr std::array<Example, 1> kConfigExamples = {{
    {"Check every server of a desktop client's configuration against its approved baseline:",
     "pemtic -mcpconfig ~/.config/Claude/claude_desktop_config.json -mcpbaselines ~/.local/share/pemtic/mcp"},
}};
constexpr std::array<Example, 1> kFlushExamples = {{
    {"Re-send the events kept in the spool, from a job of its own:",
     "pemtic -siem splunk -splunk.url https://splunk.example:8088 -siem.spool /var/lib/pemtic/spool -siem.flush"},
}};

constexpr std::array<ModeRow, 8> kModes = {{
    {Mode::Model,
     "model workflow",
     {},
     "[-loadfp FILE] [options]",
     "train a model's fingerprint, or verify the model against a stored one",
     "Without -loadfp a fingerprint is trained: by probing the provider -analysegenome times (at least 50), from "
     "interaction lines on standard input (-trainstdin), or from built-in demo data (-demo). -savefp saves it; "
     "-trainonly stops there, otherwise the model is verified right away. With -loadfp a stored fingerprint is "
     "loaded, its provider, model, sampling parameters and prompt set are taken unless given, its training prompts "
     "are sent again (or the answers are read from standard input with -verifystdin) and the fresh answers are "
     "compared with it: the identity test decides unless -verdict says otherwise (the weighted score, with a "
     "warning, for a fingerprint without answer features), and -identify DIR names the stored fingerprint the "
     "answers resemble most. This is the mode of a command line that asks for no other.",
     true,
     kModelExamples},
    {Mode::Fleet, "fleet", kFleetSelectors, "-fleet DIR [options]",
     "verify every stored model fingerprint in a directory",
     "-fleet verifies every model fingerprint file (*.json) of a directory against its own stored provider, model "
     "and endpoint, -fleet.parallel at a time, by the same verdict as a single check; prints a summary table and "
     "ships one event per fingerprint.",
     false, kFleetExamples},
    {Mode::ListModels, "model listing", kListSelectors, "-listmodels -provider NAME",
     "list the models the provider offers to your key",
     "-listmodels prints the models the provider offers to the key, one per line (a JSON array with -json).", true,
     kListExamples},
    {Mode::Diff, "fingerprint comparison", kDiffSelectors, "-diff1 FILE -diff2 FILE",
     "compare two stored model fingerprints",
     "-diff1 and -diff2 together print two stored model fingerprints side by side.", false, kDiffExamples},
    {Mode::McpServer, "MCP server check", kServerSelectors,
     "(-mcpprobe URL | -mcpcmd COMMAND | -mcpload FILE) [options]",
     "fingerprint an MCP server, or verify it against a stored fingerprint",
     "-mcpprobe (an HTTP endpoint) or -mcpcmd (a command started as a child process and spoken to over standard "
     "input and output) fingerprints an MCP server; -mcpsave keeps the fingerprint, -mcpload shows a stored one, and "
     "-mcpverify verifies the live server against it.",
     true, kServerExamples},
    {Mode::McpConfig, "MCP configuration check", kConfigSelectors, "-mcpconfig FILE -mcpbaselines DIR [options]",
     "check every server of an MCP client configuration against its baseline",
     "-mcpconfig reads an MCP client's configuration file and checks each of its servers against its approved "
     "baseline in -mcpbaselines; a server seen for the first time is saved there.",
     true, kConfigExamples},
    {Mode::SiemFlush, "spool flush", kFlushSelectors, "-siem.flush -siem MODE -siem.spool DIR [options]",
     "re-send the events earlier runs kept in the spool",
     "-siem.flush only re-sends the events an earlier run kept in -siem.spool.", false, kFlushExamples},
    {Mode::Version,
     "version",
     kVersionSelectors,
     "-version | -V",
     "print the version",
     "-version (or -V) prints the version and exits, whatever else is given.",
     true,
     {}},
}};

constexpr ModeSet kModelRuns = bit(Mode::Model) | bit(Mode::Fleet);
constexpr ModeSet kMcp = bit(Mode::McpServer) | bit(Mode::McpConfig);

// The runs whose report also comes as an HTML page (-html).
constexpr ModeSet kReported = bit(Mode::Model) | bit(Mode::Fleet) | bit(Mode::Diff) | kMcp;

constexpr std::array<OptionGroup, 12> kGroups = {{
    {"general", "General options (every mode)", kAllModes},
    {"model", "Model training and verification", bit(Mode::Model)},
    {"verdict", "Verdict (model workflow and -fleet)", kModelRuns},
    {"fleet", "Fleet (-fleet)", bit(Mode::Fleet)},
    {"listmodels", "Model listing (-listmodels)", bit(Mode::ListModels)},
    {"diff", "Fingerprint comparison (-diff1, -diff2)", bit(Mode::Diff)},
    {"mcp", "MCP checks (-mcpprobe, -mcpcmd, -mcpload, -mcpconfig)", kMcp},
    {"mcp-server", "MCP server (-mcpprobe, -mcpcmd, -mcpload)", bit(Mode::McpServer)},
    {"mcp-config", "MCP configuration (-mcpconfig)", bit(Mode::McpConfig)},
    {"summary", "Markdown summary (model workflow, -fleet, MCP checks)", kModelRuns | kMcp},
    {"report", "Reports (model workflow, -fleet, -diff, MCP checks)", kReported},
    {"output", "Output and SIEM (every mode)", kAllModes},
}};

// A fleet run calls each stored model as the model workflow would; a listing
// builds the same client.
constexpr std::array<AlsoTakenBy, 10> kAlsoTakenBy = {{
    {"provider", bit(Mode::ListModels)},
    {"endpoint", bit(Mode::ListModels)},
    {"model", bit(Mode::Fleet) | bit(Mode::ListModels)},
    {"azure", bit(Mode::Fleet) | bit(Mode::ListModels)},
    {"probe", bit(Mode::Fleet)},
    {"workers", bit(Mode::Fleet)},
    {"probe.retry-max-wait-ms", bit(Mode::Fleet)},
    {"probe.max-failed", bit(Mode::Fleet)},
    {"probe.max-reply-mb", bit(Mode::Fleet) | bit(Mode::ListModels)},
    {"probe.length-retry-tokens", bit(Mode::Fleet)},
}};

}  // namespace

std::span<const ModeRow> modeRows() { return kModes; }

const ModeRow& modeRow(Mode mode) {
    for (const auto& row : kModes)
        if (row.mode == mode) return row;
    return kModes.front();
}

std::span<const OptionGroup> optionGroups() { return kGroups; }

const OptionGroup* optionGroup(std::string_view id) {
    for (const auto& group : kGroups)
        if (group.id == id) return &group;
    return nullptr;
}

std::span<const AlsoTakenBy> alsoTakenBy() { return kAlsoTakenBy; }

ModeSet modesTaking(std::string_view option, std::string_view group) {
    ModeSet modes = 0;
    if (const OptionGroup* g = optionGroup(group)) modes = g->modes;
    for (const auto& also : kAlsoTakenBy)
        if (also.option == option) modes |= also.modes;
    return modes;
}

}  // namespace pemtic::cli
