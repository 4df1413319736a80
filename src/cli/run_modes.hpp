#pragma once
// The program's run modes and its option groups, as rows. The mode a command
// line asks for, the options each mode takes, the grouped -h listing and the
// manual page's modes and examples all read these tables.

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace pemtic::cli {

enum class Mode : std::uint8_t { Version, Diff, ListModels, SiemFlush, Model, Fleet, McpServer, McpConfig };

// A set of modes, one bit each.
using ModeSet = std::uint16_t;
constexpr ModeSet bit(Mode m) { return static_cast<ModeSet>(1U << static_cast<unsigned>(m)); }
constexpr ModeSet kAllModes = 0xFF;

struct Example {
    std::string_view caption;  // a sentence ending in ":"
    std::string_view command;  // shell lines, joined by "\n"
};

struct ModeRow {
    Mode mode;
    std::string_view name;  // as messages and the manual page call it
    // The options that ask for this mode; none for the model workflow, the
    // mode of a command line that asks for no other.
    std::span<const std::string_view> selectors;
    std::string_view synopsis;  // the arguments after "pemtic" in the short usage
    std::string_view summary;   // what the short usage says it does
    // The manual page's paragraph; options written as -name are set in bold.
    std::string_view description;
    // Whether -json has a JSON form here: one JSON document on standard output.
    bool json;
    std::span<const Example> examples;
};

// In the order the short usage and the manual page list them.
std::span<const ModeRow> modeRows();
const ModeRow& modeRow(Mode mode);

// The groups options are declared in (core::FlagSet::setGroup): the modes
// that take the group's options and the heading -h lists them under.
struct OptionGroup {
    std::string_view id;
    std::string_view heading;
    ModeSet modes;
};

std::span<const OptionGroup> optionGroups();
// nullptr for an id no row has.
const OptionGroup* optionGroup(std::string_view id);

// Options of one group that another mode also takes (a fleet run calls each
// stored model with -model and -azure, say).
struct AlsoTakenBy {
    std::string_view option;
    ModeSet modes;
};
std::span<const AlsoTakenBy> alsoTakenBy();

// The modes that take the option declared in group.
ModeSet modesTaking(std::string_view option, std::string_view group);

}  // namespace pemtic::cli
