#include "cli/help.hpp"

#include <algorithm>
#include <string>

#include "cli/run_modes.hpp"

namespace pemtic::cli {
namespace {

// "Also takes -model, -azure" under a group that one mode owns alone.
std::string alsoTaken(const OptionGroup& group) {
    std::string line;
    for (const auto& also : alsoTakenBy()) {
        const bool oneMode = (group.modes & (group.modes - 1)) == 0;
        if (!oneMode || (also.modes & group.modes) == 0) continue;
        line += line.empty() ? "  (also takes -" : ", -";
        line += also.option;
    }
    return line.empty() ? line : line + ")\n";
}

}  // namespace

void printHelp(const std::vector<core::FlagDescription>& options, std::ostream& out) {
    out << "Usage:\n";
    for (const ModeRow& row : modeRows()) out << "  pemtic " << row.synopsis << "\n      " << row.summary << "\n";
    out << "  pemtic -h\n      print this help\n";

    std::vector<const core::FlagDescription*> sorted;
    for (const auto& option : options) sorted.push_back(&option);
    std::ranges::sort(sorted, {}, &core::FlagDescription::name);
    for (const OptionGroup& group : optionGroups()) {
        out << "\n" << group.heading << ":\n" << alsoTaken(group);
        for (const auto* option : sorted)
            if (option->group == group.id) out << core::usageEntry(*option);
    }
}

}  // namespace pemtic::cli
