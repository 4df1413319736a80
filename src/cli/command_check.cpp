#include "cli/command_check.hpp"

#include <algorithm>
#include <map>
#include <vector>

#include "core/text/format.hpp"
#include "core/text/text.hpp"

namespace pemtic::cli {
namespace {

// "-a", "-a or -b", "-a, -b or -c".
std::string optionList(std::span<const std::string_view> names) {
    std::string out;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) out += i + 1 == names.size() ? " or " : ", ";
        out += "-";
        out += names[i];
    }
    return out;
}

// A bool selector asks for its mode only when on (-listmodels=false does not).
bool asks(const core::FlagSet& flags, std::string_view option) {
    if (!flags.isSet(option)) return false;
    return flags.valueText(option) != "false";
}

// The first selector of each mode the command line asks for, in table order.
std::vector<std::pair<Mode, std::string_view>> askedModes(const core::FlagSet& flags) {
    std::vector<std::pair<Mode, std::string_view>> asked;
    for (const ModeRow& row : modeRows()) {
        for (const std::string_view selector : row.selectors) {
            if (asks(flags, selector)) {
                asked.emplace_back(row.mode, selector);
                break;
            }
        }
    }
    return asked;
}

// Why an option the chosen mode does not take cannot be given.
std::string notTaken(std::string_view option, ModeSet modes, Mode mode, std::string_view selector) {
    if (!selector.empty()) return core::concat("-", option, " cannot be used with -", selector);
    std::vector<std::string_view> selectors;
    for (const ModeRow& row : modeRows())
        if ((modes & bit(row.mode)) != 0) selectors.insert(selectors.end(), row.selectors.begin(), row.selectors.end());
    if (mode == Mode::Model && !selectors.empty()) return core::concat("-", option, " needs ", optionList(selectors));
    return core::concat("-", option, " cannot be used in the ", modeRow(mode).name);
}

std::size_t editDistance(std::string_view a, std::string_view b) {
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

}  // namespace

std::string closestOption(const core::FlagSet& flags, std::string_view name) {
    const std::size_t limit = name.size() <= 3 ? 1 : 2;
    std::string best;
    std::size_t bestDistance = limit + 1;
    int atBest = 0;
    for (const auto& option : flags.describe()) {
        const std::size_t d = editDistance(name, option.name);
        if (d < bestDistance) {
            best = option.name;
            bestDistance = d;
            atBest = 1;
        } else if (d == bestDistance) {
            ++atBest;
        }
    }
    // Two options equally near are no suggestion at all.
    return bestDistance <= limit && atBest == 1 ? best : std::string();
}

std::string usageErrorLine(std::string_view problem) {
    return "pemtic: " + std::string(problem) + " (see pemtic -h)\n";
}

std::expected<Mode, std::string> checkCommandLine(const core::FlagSet& flags, CommandLine& cl) {
    if (!flags.remaining().empty()) {
        const std::string& word = flags.remaining().front();
        std::string problem = "unexpected argument " + core::quote(word);
        if (word == "true" || word == "false")
            problem += " (a switch takes its value after \"=\", as in -json=" + word + ")";
        return std::unexpected(problem);
    }
    if (asks(flags, "version") || asks(flags, "V")) return Mode::Version;

    const auto asked = askedModes(flags);
    if (asked.size() > 1)
        return std::unexpected(
            core::concat("-", asked[0].second, " and -", asked[1].second, " cannot be used together"));
    const Mode mode = asked.empty() ? Mode::Model : asked.front().first;
    const std::string_view selector = asked.empty() ? std::string_view() : asked.front().second;

    if (mode == Mode::Diff) {
        if (!flags.isSet("diff2")) return std::unexpected("-diff1 needs -diff2");
        if (!flags.isSet("diff1")) return std::unexpected("-diff2 needs -diff1");
    }

    std::map<std::string, std::string, std::less<>> groupOf;
    for (const auto& option : flags.describe()) groupOf.emplace(option.name, option.group);
    for (const std::string& option : flags.given()) {
        const auto it = groupOf.find(option);
        const ModeSet modes = modesTaking(option, it == groupOf.end() ? std::string_view() : it->second);
        if ((modes & bit(mode)) == 0) return std::unexpected(notTaken(option, modes, mode, selector));
    }

    if (flags.isSet("summary") && cl.summary.empty()) return std::unexpected("-summary needs a file");
    if (flags.isSet("identify")) {
        if (cl.model.identify.empty()) return std::unexpected("-identify needs a directory");
        if (mode == Mode::Model && cl.model.trainonly)
            return std::unexpected(
                "-identify cannot be used with -trainonly: it compares the answers of a verification");
    }

    if (cl.model.json && !modeRow(mode).json)
        return std::unexpected(
            core::concat("-json cannot be used with -", selector, ": the ", modeRow(mode).name, " has no JSON form"));
    if (cl.model.json) cl.mcp.json = true;
    return mode;
}

}  // namespace pemtic::cli
