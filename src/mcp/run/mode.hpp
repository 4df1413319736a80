#pragma once
// MCP mode: load a baseline, probe a server (an HTTP endpoint, or a command
// started as a child process), save the fresh fingerprint, verify the server
// against the baseline, print the outcome and ship the verification event.
// With a client configuration, every server in it is checked against its
// approved baseline in a directory.

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "core/base/context.hpp"
#include "core/base/streams.hpp"
#include "core/io/atomic_file.hpp"
#include "core/report/report_style.hpp"
#include "core/report/summary_file.hpp"
#include "mcp/run/server_connection.hpp"
#include "siem/sink.hpp"

namespace pemtic::mcp {

// The environment variable that supplies -mcp.headers when the option is
// empty, so a token need not show in the process list.
inline constexpr const char* kMCPHeadersEnv = "PEMTIC_MCP_HEADERS";

struct MCPModeOptions {
    std::string probeURL{};  // the server to probe
    std::string loadPath{};  // the baseline fingerprint
    std::string savePath{};  // where the fresh fingerprint goes
    bool verify = false;     // compare the probed server with the baseline
    bool json = false;       // JSON reports instead of text
    // Tools called besides the read-only ones: names separated by commas, or "all".
    std::string callTools{};
    // "Name: value, Name2: value2" sent with every request to the server of
    // probeURL (or of the baseline's stored URL); a secret.
    std::string headers{};
    // Approve a server whose findings include errors, after a person looked.
    bool acceptFindings = false;
    // -mcp.timing: "warn" (timing informs) or "fail" (timing decides, as it
    // used to); read into timingDecides by the command-line check.
    std::string timing = "warn";
    bool timingDecides = false;
    // -mcp.answers: "warn" or "strict" (any changed answer fails); read into
    // answersStrict by the command-line check.
    std::string answers = "warn";
    bool answersStrict = false;
    // Where the run's findings and anomalies go as a SARIF log; empty for nowhere.
    std::string sarifPath{};
    // The folder file locations in the SARIF log are relative to (a
    // repository's root); empty: the configuration file's folder.
    std::string sarifBase{};
    // The server as a command ("COMMAND ARG...", no shell) instead of probeURL.
    std::string command{};
    // "K=V, K2=V2" added to the command's environment; values are secrets.
    std::string env{};
    // -mcp.inherit-env as given: "NAME,NAME2".
    std::string inheritEnv{};
    // Its names (parseInheritList, filled when the options are checked): the
    // variables of our own environment that every server started as a
    // command gets besides its minimal environment, with -mcpcmd and with
    // -mcpconfig alike. Nothing else of ours reaches a child.
    std::vector<std::string> inheritedEnvNames{};
    // A client configuration whose servers are all checked, each against
    // its baseline in baselinesDir (new ones saved there as approved).
    std::string configPath{};
    std::string baselinesDir{};
    // Rewrite the baselines of servers that changed, after the report.
    bool update = false;
    // Where the report also goes as an HTML page (-html); empty for nowhere.
    std::string htmlPath{};
    // Saves write through a symbolic link at their path instead of refusing it.
    bool followSymlinks = false;
    // Where the run's Markdown summary is appended (-summary).
    core::SummaryTarget summary{};
    // Colour and table width of the text reports on standard output (-color).
    core::ReportStyle style{};
    // Each server of a configuration gets this long (-timeout).
    std::chrono::seconds serverTimeout{300};
    // "auto" or the one protocol revision spoken (-mcp.protocol).
    std::string protocol{"auto"};
    // How an HTTP server is spoken to (-mcp.transport): "auto" (Streamable
    // HTTP, else HTTP+SSE), "http" (Streamable HTTP only) or "sse".
    std::string transport{"auto"};
    // The first exchange with a server may take this many seconds, within
    // serverTimeout (-mcp.start-timeout).
    std::int64_t startTimeoutSeconds = 120;
    // Servers of a configuration checked at once (-mcp.parallel).
    std::int64_t parallel = 4;
    // The variables that hold our secrets besides PEMTIC_* (the providers'
    // API keys): a configuration's placeholders may name them only when
    // inheritedEnvNames does (-mcp.inherit-env).
    std::vector<std::string> protectedVariables{};
};

// The connection settings the options ask for, each server having
// serverTimeout; exchangeLimit caps each exchange.
core::Result<ConnectionSettings> connectionSettings(const MCPModeOptions& options,
                                                    std::chrono::nanoseconds exchangeLimit);

// How the saves of a run treat a symbolic link at their path.
inline core::SaveOptions saveOptions(const MCPModeOptions& options) {
    return {.followSymlinks = options.followSymlinks};
}

// Returns the exit status: 0 for a printed fingerprint or an authentic
// server, 1 for a failure (baseline not loadable, probe failed, verification
// without a baseline or without a server, nothing to do), 2 for a server
// that is not authentic or that needs review (a finding of severity error
// nobody has accepted). Reports go to io.out, usage errors to io.err,
// progress to the log. With configPath set, runMCPConfig's statuses.
int runMCPMode(const core::Context& ctx, const MCPModeOptions& options, siem::SIEMSink& sink, core::Streams io);

// Every server of options.configPath, one after another, each with its own
// deadline of options.serverTimeout within ctx. Returns 2 when any server
// changed or needs review (an error finding nobody has accepted), else 1
// when any could not be checked (unreachable, skipped entry, unreadable
// baseline), else 0.
int runMCPConfig(const core::Context& ctx, const MCPModeOptions& options, siem::SIEMSink& sink, core::Streams io);

}  // namespace pemtic::mcp
