/*
 * Turns the finished rows of a configuration check into text for a terminal or pipe, or into one
 * JSON document. The text comes in two steps that share no state: a summary table with one line
 * per row, then the longer details, which walk the same rows again. Both status vocabularies live
 * here, one worded for people and one for scripts, and the table and the JSON each draw on their
 * own. The rows are only read, and their order is kept in all output.
 */
#include "mcp/run/config_report.hpp"

#include <algorithm>
#include <array>
#include <vector>

#include "core/base/log.hpp"
#include "core/json/json_read.hpp"
#include "core/json/json_writer.hpp"
#include "core/report/table.hpp"
#include "core/text/format.hpp"
#include "core/text/terminal_text.hpp"
#include "core/text/text.hpp"
#include "mcp/run/findings_report.hpp"
#include "mcp/run/report.hpp"
#include "mcp/run/server_headline.hpp"

namespace pemtic::mcp {
namespace {

// Zero-based position of the status in the array that cells() returns. The table uses it both to
// keep that column whole and to colour it, so it has to change if the cells are reordered.
constexpr std::size_t kStatusColumn = 3;

// The order here must match the headings in printConfigSummary, which pairs them by position
// alone. Missing values become "-", while a count of 0 stays "0".
std::array<std::string, 6> cells(const ServerRow& c) {
    // Cut only to fit a terminal (the table does): a pipe gets every name whole.
    return {core::terminalText(c.name, 0),
            c.transport.empty() ? "-" : c.transport,
            c.tools ? std::to_string(*c.tools) : "-",
            std::string(statusLabel(c.status)),
            c.matchPercentage ? core::strformat("%.1f%%", *c.matchPercentage) : "-",
            c.firstAnomaly.empty() ? "-" : core::terminalText(c.firstAnomaly)};
}

}  // namespace

// The switch has no default, so a compiler that warns about unhandled enumerators points here when
// a status is added. The return after it covers a value outside the enumeration.
std::string_view statusLabel(ServerCheckStatus status) {
    switch (status) {
        case ServerCheckStatus::New: return "new";
        case ServerCheckStatus::Authentic: return "authentic";
        case ServerCheckStatus::Changed: return "CHANGED";
        case ServerCheckStatus::NeedsReview: return "NEEDS REVIEW";
        case ServerCheckStatus::Unreachable: return "unreachable";
        case ServerCheckStatus::Skipped: return "skipped";
        case ServerCheckStatus::Failed: return "error";
    }
    return "error";
}

// Scripts compare these strings, so rewording one changes the JSON format; the table's labels can
// change without touching them.
std::string_view statusName(ServerCheckStatus status) {
    switch (status) {
        case ServerCheckStatus::New: return "new";
        case ServerCheckStatus::Authentic: return "authentic";
        case ServerCheckStatus::Changed: return "changed";
        case ServerCheckStatus::NeedsReview: return "needs_review";
        case ServerCheckStatus::Unreachable: return "unreachable";
        case ServerCheckStatus::Skipped: return "skipped";
        case ServerCheckStatus::Failed: return "error";
    }
    return "error";
}

void printConfigSummary(const std::vector<ServerRow>& checks, const core::Headline& headline, std::ostream& out,
                        const core::ReportStyle& style) {
    out << core::headlineLine(headline, style.colour) << "\n";
    core::Table table;
    table.heading = {"SERVER", "TRANSPORT", "TOOLS", "STATUS", "MATCH", "FIRST ANOMALY"};
    // Columns 0 and 5, the server name and the first anomaly, are left out, so they are the ones
    // that can give way when the table has to fit a width.
    table.keepWhole = {1, 2, kStatusColumn, 4};
    table.colourColumn = kStatusColumn;
    for (const auto& c : checks) {
        const auto row = cells(c);
        table.rows.emplace_back(row.begin(), row.end());
        // Pushed in the same pass as the row, so that entry i of both lists belongs to the same
        // server.
        table.rowColours.push_back(core::verdictColour(serverVerdict(c.status)));
    }
    core::writeTable(table, style.width, out, style.colour);
}

// Three passes group the output by kind rather than by server. A changed server with findings
// therefore appears twice, first with its verification report and again in the last pass.
void printChangedDetails(const std::vector<ServerRow>& checks, std::ostream& out, bool colour) {
    for (const auto& c : checks) {
        // A changed row without a verification has nothing to print here, and the test also guards
        // the dereference below.
        if (c.status != ServerCheckStatus::Changed || !c.verification) continue;
        out << "\n== " << core::terminalText(c.name) << " (" << c.transport << ", baseline "
            << core::terminalText(c.baselinePath) << ") ==\n";
        const core::Headline headline = serverRowHeadline(c);
        printMCPVerification(*c.verification, out, nullptr, &headline, colour);
    }
    // An authentic server may still have warnings and tools left uncompared.
    for (const auto& c : checks) {
        // Changed rows belong to the pass above, so no row gets both a report and a separate
        // warnings section.
        if (c.status == ServerCheckStatus::Changed || !c.verification || !hasVerificationNotes(*c.verification))
            continue;
        out << "\n== " << c.name << ": warnings ==";
        printVerificationNotes(*c.verification, out);
    }
    for (const auto& c : checks) {
        if (!c.review || c.review->Findings.empty()) continue;
        out << "\n== " << core::terminalText(c.name) << ": findings ==";
        printFindings(*c.review, out);
    }
}

void printConfigJSON(const std::string& configPath, const std::vector<ServerRow>& checks, int exitStatus,
                     const core::Headline& headline, std::ostream& out) {
    core::JsonWriter w(2);
    w.beginObject().member("status", core::verdictKey(headline.verdict)).member("reason", headline.reason);
    w.member("config", configPath).key("servers").beginArray();
    for (const auto& c : checks) {
        w.beginObject().member("name", c.name).member("transport", c.transport);
        // The key is written before the value is known to exist, so each entry has "tools" and a
        // script can tell 0 from null.
        w.key("tools");
        if (c.tools)
            w.value(static_cast<std::int64_t>(*c.tools));
        else
            w.null();
        w.member("status", statusName(c.status));
        // Written unrounded, unlike the table, which shows one decimal.
        w.key("match_percentage");
        if (c.matchPercentage)
            w.value(*c.matchPercentage);
        else
            w.null();
        w.member("first_anomaly", c.firstAnomaly).member("baseline", c.baselinePath);
        w.key("verification");
        // The encoder returns text, which is parsed back into a value so that it nests as JSON
        // instead of being written as one quoted string. If encoding or parsing fails, the
        // optional stays empty and the entry gets null, just as when there was no verification.
        std::optional<core::Json> verification;
        if (c.verification) {
            auto text = encodeMCPVerificationResult(*c.verification, 0);
            if (text) {
                auto parsed = core::parseJson(*text);
                if (parsed) verification = std::move(*parsed);
            }
        }
        if (verification)
            w.value(*verification);
        else
            w.null();
        // Adds its members to the server object that is still open, so it must come before
        // endObject. Without a review it is not called, and no null takes its place.
        if (c.review) writeFindingsMembers(w, *c.review);
        w.endObject();
    }
    w.endArray().member("exit_status", exitStatus).endObject();
    // The document is completed before anything reaches the stream, so a failure leaves the output
    // empty instead of cut short. The caller gets no return value; the error goes only to the log.
    auto text = std::move(w).finish();
    if (!text) {
        core::log::error("mcp config report failed", {{"error", text.error()}});
        return;
    }
    out << *text << "\n";
}

}  // namespace pemtic::mcp
