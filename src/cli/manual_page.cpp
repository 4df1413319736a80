#include "cli/manual_page.hpp"

#include <cctype>
#include <set>

#include "cli/run_modes.hpp"

#include "mcp/run/mode.hpp"
#include "model/providers/provider_table.hpp"

namespace pemtic::cli {
namespace {

// Escapes for running text; the caller guards the start of the line.
std::string roffEscape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        if (c == '\\')
            out += "\\e";
        else if (c == '-')
            out += "\\-";
        else
            out += c;
    }
    return out;
}

// Each line of text as a line of its own on the page.
void appendRoffLines(std::string& page, std::string_view text) {
    while (true) {
        const auto newline = text.find('\n');
        page += roffLine(text.substr(0, newline)) + '\n';
        if (newline == std::string_view::npos) break;
        text.remove_prefix(newline + 1);
    }
}

// The sections before OPTIONS.
constexpr std::string_view kHead = R"(.SH NAME
pemtic \- fingerprint language models and MCP servers by their behaviour and verify them later
.SH SYNOPSIS
.B pemtic
[\fIoptions\fR]
.SH DESCRIPTION
.B pemtic
establishes and checks the identity of AI services by their behaviour.
It sends a language model behind an HTTP API (OpenAI and OpenAI\-compatible servers such as Azure OpenAI,
Ollama and vLLM, Anthropic, Gemini) a set of prompts, analyses the style of the answers and stores the result
as a fingerprint in a JSON file; later it sends the stored prompts again and decides whether the same model
still answers.
It does the same for a Model Context Protocol (MCP) server: identity, tool manifest, tool answers, error
behaviour and timing.
Every verification is printed, shipped as a JSON event to a SIEM (standard output by default) and reflected
in the exit status, so the tool fits cron jobs, systemd timers and CI pipelines.
.PP
Standard output carries only results (version, banner, reports, events of the standard output sink);
diagnostics go to standard error as structured log records.
With \fB\-json\fR (or \fB\-mcpjson\fR) standard output carries exactly one JSON document, the report: the
banner goes to standard error, and events go to standard output only when \fB\-siem stdout\fR is given.
)";

// "-name" words that are options, set in bold; the rest escaped.
std::string roffText(std::string_view text, const std::set<std::string, std::less<>>& names) {
    std::string out;
    std::size_t at = 0;
    while (at < text.size()) {
        const bool wordStart = at == 0 || text[at - 1] == ' ' || text[at - 1] == '(';
        if (wordStart && text[at] == '-') {
            std::size_t end = at + 1;
            while (end < text.size() && text[end] != ' ' && text[end] != ',' && text[end] != ')' && text[end] != ';' &&
                   !(text[end] == '.' && (end + 1 == text.size() || text[end + 1] == ' ')))
                ++end;
            const std::string_view word = text.substr(at + 1, end - at - 1);
            if (names.contains(word)) {
                out += "\\fB" + roffEscape(text.substr(at, end - at)) + "\\fR";
                at = end;
                continue;
            }
        }
        out += roffEscape(text.substr(at, 1));
        ++at;
    }
    return out;
}

void writeModes(std::string& page, const std::set<std::string, std::less<>>& names) {
    page += ".SH MODES\n";
    page += "One run does one of the following; options that belong to another mode are refused.\n";
    for (const ModeRow& row : modeRows()) {
        std::string title(row.name);
        title.front() = static_cast<char>(std::toupper(static_cast<unsigned char>(title.front())));
        page += ".TP\n.B " + roffEscape(title) + "\n";
        page += ".B pemtic\n" + roffText(row.synopsis, names) + "\n.br\n";
        page += roffText(row.description, names) + "\n";
    }
}

void writeExamples(std::string& page) {
    page += ".SH EXAMPLES\n";
    for (const ModeRow& row : modeRows()) {
        for (const Example& example : row.examples) {
            page += roffLine(example.caption) + "\n.PP\n.RS\n.nf\n";
            appendRoffLines(page, example.command);
            page += ".fi\n.RE\n.PP\n";
        }
    }
}

constexpr std::string_view kOptionsIntro = R"(.SH OPTIONS
Options take one or two leading dashes; the value follows as the next argument or after "="
(\fB\-timeout 120\fR, \fB\-\-timeout=120\fR).
A bool option is switched on by its bare name and off only with "=false".
Integers may also be written in hexadecimal, octal or binary with the usual prefixes.
An argument that is not an option, an option the chosen mode does not take, or a value outside its range is a
usage error.
\fB\-h\fR and \fB\-help\fR print the short usage of every mode and the options grouped by mode on standard
output.
)";

constexpr std::string_view kExitStatus = R"(.SH EXIT STATUS
.TP
.B 0
The model or MCP server is authentic; or the version, the help, a comparison, a train\-only run, an MCP
fingerprint or a spool flush that left the spool empty finished.
.TP
.B 1
Could not check: an invalid command line (an unknown option, a bad or out\-of\-range value, options of two
modes at once, a stray argument), bad settings, an unreachable provider or server, an unreadable or invalid
file, an unknown prompt set, a SIEM sink that cannot be set up, a spool that could not be emptied.
.TP
.B 2
The model or MCP server is not authentic.
)";

constexpr std::string_view kTail = R"(.SH FILES
.TP
.I fingerprint files
Written by \fB\-savefp\fR (model) and \fB\-mcpsave\fR (MCP server) as indented JSON, first to the named path
with ".tmp" appended, flushed and then renamed over it, so a reader never sees half a file.
Read by \fB\-loadfp\fR, \fB\-diff1\fR, \fB\-diff2\fR and \fB\-mcpload\fR.
.TP
.I checkpoint file
\fB\-checkpoint\fR: one JSON line per answer, only ever appended to; a later run with the same file asks only
for the prompts still missing.
.TP
.I spool directory
\fB\-siem.spool\fR: one file per event whose delivery failed (mode 0600, the directory 0700), and a lock file
that lets runs side by side take turns; re\-sent by later runs.
.TP
.I prompt file
\fB\-promptfile\fR: read only, one prompt per line.
.TP
.I /usr/lib/pemtic/pemtic\-replay\-server
A local OpenAI\-compatible server on 127.0.0.1 that answers from a file of {"prompt","response"} lines, to try
\fBpemtic\fR without an API key; \fB\-\-help\fR lists its options.
.TP
.I /usr/share/pemtic/examples/
Answers for the replay server in two styles (answers\-formal.jsonl, answers\-casual.jsonl) and the prompt file
prompts.list.
.TP
.I /usr/share/pemtic/schemas/
JSON Schemas (draft 2020\-12) of the fingerprint files, the \fB\-json\fR and \fB\-mcpjson\fR reports, the
events and the interaction lines.
.TP
.I /usr/share/doc/pemtic/
README.md, mcp\-rules.md (the finding rules SARIF logs link to) and examples/systemd/.
.PP
These are the Debian package's paths; \fBmake install\fR puts them under its prefix, and a source tree has
them in build/, examples/ and docs/schemas/.
)";

constexpr std::string_view kSeeAlso = R"(.SH SEE ALSO
.BR systemd.timer (5),
.BR crontab (5)
)";

void writeOption(std::string& page, const core::FlagDescription& option) {
    page += ".TP\n\\fB\\-" + roffEscape(option.name) + "\\fR";
    if (const std::string_view kind = core::kindWord(option.kind); !kind.empty())
        page += " \\fI" + std::string(kind) + "\\fR";
    page += '\n';
    appendRoffLines(page, option.help);
    if (option.defaultText) {
        const bool text = option.kind == core::FlagDescription::Kind::Text;
        page += ".br\nDefault: " + roffEscape(text ? "\"" + *option.defaultText + "\"" : *option.defaultText) + ".\n";
    }
    if (!option.envVariable.empty())
        page +=
            ".br\nWhen empty, the environment variable \\fB" + roffEscape(option.envVariable) + "\\fR supplies it.\n";
}

void writeEnvironment(std::string& page, const std::vector<core::FlagDescription>& options) {
    page += ".SH ENVIRONMENT\n";
    for (const auto& provider : providers::providerRows()) {
        if (provider.manualKeyText.empty()) continue;
        page += ".TP\n.B " + roffEscape(provider.keyVariable) + "\n";
        page += provider.manualKeyText;
    }
    std::set<std::string, std::less<>> named;
    for (const auto& option : options) {
        if (option.envVariable.empty()) continue;
        named.insert(option.envVariable);
        page += ".TP\n.B " + roffEscape(option.envVariable) + "\n";
        page +=
            "The value of \\fB\\-" + roffEscape(option.name) + "\\fR when the option is empty, so the secret stays ";
        page += "out of the process list, shell history and unit files.\n";
    }
    if (!named.contains(mcp::kMCPHeadersEnv)) {
        page += ".TP\n.B " + roffEscape(mcp::kMCPHeadersEnv) + "\n";
        page += "The headers for the \\fB\\-mcpprobe\\fR server when \\fB\\-mcp.headers\\fR is empty.\n";
    }
}

}  // namespace

std::string roffLine(std::string_view text) {
    std::string line = roffEscape(text);
    if (!line.empty() && (line.front() == '.' || line.front() == '\'')) line.insert(0, "\\&");
    return line;
}

std::string manualPage(const std::vector<core::FlagDescription>& options, std::string_view version) {
    std::string page = ".TH PEMTIC 1 \"\" \"pemtic " + roffEscape(version) + "\" \"User Commands\"\n";
    // Option names must stay whole to be found and copied: no hyphenation, no stretched lines.
    page += ".nh\n.ad l\n";
    std::set<std::string, std::less<>> names;
    for (const auto& option : options) names.insert(option.name);
    page += kHead;
    writeModes(page, names);
    page += kOptionsIntro;
    for (const auto& option : options)
        if (optionGroup(option.group) == nullptr) writeOption(page, option);
    for (const OptionGroup& group : optionGroups()) {
        page += ".SS " + roffLine(group.heading) + "\n";
        for (const auto& option : options)
            if (option.group == group.id) writeOption(page, option);
    }
    page += kExitStatus;
    writeEnvironment(page, options);
    page += kTail;
    writeExamples(page);
    page += kSeeAlso;
    return page;
}

}  // namespace pemtic::cli
