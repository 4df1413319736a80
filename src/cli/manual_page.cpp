#include "cli/manual_page.hpp"

#include <set>

#include "mcp/mode.hpp"
#include "providers/provider_table.hpp"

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

std::string_view kindWord(core::FlagDescription::Kind kind) {
    using Kind = core::FlagDescription::Kind;
    switch (kind) {
        case Kind::Text: return "string";
        case Kind::Bool: return "";
        case Kind::Integer: return "int";
        case Kind::Float: return "float";
    }
    return "";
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
.SH MODES
One run does one of the following, chosen in this order.
.TP
.B Version
\fB\-version\fR prints the version and exits, whatever else is given.
.TP
.B Fingerprint comparison
\fB\-diff1\fR and \fB\-diff2\fR together print two stored model fingerprints side by side.
.TP
.B Spool flush
\fB\-siem.flush\fR only re\-sends the events an earlier run kept in \fB\-siem.spool\fR.
.TP
.B MCP mode
\fB\-mcpprobe\fR or \fB\-mcpload\fR: fingerprint an MCP server (\fB\-mcpsave\fR keeps the fingerprint), show a
stored one, or verify a live server against it (\fB\-mcpverify\fR).
.TP
.B Model training
Without \fB\-loadfp\fR a fingerprint is trained: by probing the provider \fB\-analysegenome\fR times (at least
50), from interaction lines on standard input (\fB\-trainstdin\fR), or from built\-in demo data (\fB\-demo\fR).
\fB\-savefp\fR saves it; \fB\-trainonly\fR stops there, otherwise the model is verified right away.
.TP
.B Model verification
\fB\-loadfp\fR loads a stored fingerprint, takes its provider, model, sampling parameters and prompt set
unless given, sends its training prompts again (or reads the answers from standard input with
\fB\-verifystdin\fR) and compares the fresh answers with it.
)";

constexpr std::string_view kOptionsIntro = R"(.SH OPTIONS
Options take one or two leading dashes; the value follows as the next argument or after "="
(\fB\-timeout 120\fR, \fB\-\-timeout=120\fR).
A bool option is switched on by its bare name and off only with "=false".
Integers may also be written in hexadecimal, octal or binary with the usual prefixes.
Parsing stops at the first argument that is not an option.
\fB\-h\fR and \fB\-help\fR print the option list.
)";

constexpr std::string_view kExitStatus = R"(.SH EXIT STATUS
.TP
.B 0
The model or MCP server is authentic; or the version, the help, a comparison, a train\-only run, an MCP
fingerprint or a spool flush that left the spool empty finished.
.TP
.B 1
A failure: bad settings, an unreachable provider or server, an unreadable or invalid file, an unknown prompt
set, a SIEM sink that cannot be set up, a spool that could not be emptied.
.TP
.B 2
The model or MCP server is not authentic; or the command line is invalid.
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
.SH EXAMPLES
Train a fingerprint of a model by probing it, save it and stop:
.PP
.RS
.nf
export OPENAI_API_KEY=...
pemtic \-provider openai \-model gpt\-4o \-analysegenome 60 \-savefp gpt4o.json \-trainonly
.fi
.RE
.PP
Train from answers collected elsewhere (JSON lines on standard input):
.PP
.RS
.nf
pemtic \-trainstdin \-modelid my\-model \-savefp my\-model.json \-trainonly < answers.jsonl
.fi
.RE
.PP
Verify the model later and ship the verdict to Splunk, keeping the event on disk if the collector is down:
.PP
.RS
.nf
PEMTIC_SPLUNK_TOKEN=... pemtic \-loadfp gpt4o.json \-siem splunk \e
    \-splunk.url https://splunk.example:8088 \-siem.spool /var/lib/pemtic/spool
.fi
.RE
.PP
Verify answers from a gateway log with the identity test deciding, as JSON:
.PP
.RS
.nf
pemtic \-loadfp gpt4o.json \-verifystdin \-verdict test \-json < answers.jsonl
.fi
.RE
.PP
Compare two fingerprints:
.PP
.RS
.nf
pemtic \-diff1 january.json \-diff2 june.json
.fi
.RE
.PP
Fingerprint an MCP server, then verify it later:
.PP
.RS
.nf
pemtic \-mcpprobe http://127.0.0.1:3000/mcp \-mcpsave server.json
pemtic \-mcpprobe http://127.0.0.1:3000/mcp \-mcpload server.json \-mcpverify
.fi
.RE
.PP
Re\-send the events kept in the spool, from a job of its own:
.PP
.RS
.nf
pemtic \-siem splunk \-splunk.url https://splunk.example:8088 \-siem.spool /var/lib/pemtic/spool \-siem.flush
.fi
.RE
.PP
Try it without any provider on the built\-in demo data (the verdict is "not authentic", status 2):
.PP
.RS
.nf
pemtic \-demo \-analysegenome 0
.fi
.RE
.SH SEE ALSO
.BR systemd.timer (5),
.BR crontab (5)
)";

void writeOption(std::string& page, const core::FlagDescription& option) {
    page += ".TP\n\\fB\\-" + roffEscape(option.name) + "\\fR";
    if (const std::string_view kind = kindWord(option.kind); !kind.empty())
        page += " \\fI" + std::string(kind) + "\\fR";
    page += '\n';
    std::string_view help = option.help;
    while (true) {
        const auto newline = help.find('\n');
        page += roffLine(help.substr(0, newline)) + '\n';
        if (newline == std::string_view::npos) break;
        help.remove_prefix(newline + 1);
    }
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
    page += kHead;
    page += kOptionsIntro;
    for (const auto& option : options) writeOption(page, option);
    page += kExitStatus;
    writeEnvironment(page, options);
    page += kTail;
    return page;
}

}  // namespace pemtic::cli
