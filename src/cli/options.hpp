#pragma once
// The tool's complete option table. Every option is bound straight into the
// record of the subsystem that uses it.

#include <string>
#include <vector>

#include "core/base/log.hpp"
#include "core/options/flags.hpp"
#include "core/report/colour_choice.hpp"
#include "mcp/run/mode.hpp"
#include "model/run/options.hpp"
#include "model/verification/verifier.hpp"
#include "siem/siem_config.hpp"

namespace pemtic::cli {

struct CommandLine {
    bool version = false;
    // -follow-symlinks, for the saves of every mode (cl.model and cl.mcp get it after parsing).
    bool followSymlinks = false;
    std::string diff1;
    std::string diff2;
    // -html FILE, for the modes with a report (cl.model and cl.mcp get it after parsing).
    std::string html;
    model::Options model;
    verification::VerifierSettings verifier;  // as given: normalizedSettings() before use
    std::string verdict;                      // -verdict as given; parsed into verifier.Verdict
    mcp::MCPModeOptions mcp;
    siem::SIEMConfig siem;
    std::string summary;   // -summary as given; see core::summaryTarget
    std::string logLevel;  // -log.level or PEMTIC_LOG_LEVEL as given; parsed into logThreshold
    core::log::Level logThreshold = core::log::Level::Info;
    std::string colour;  // -color as given; parsed into colourMode
    core::ColourMode colourMode = core::ColourMode::Auto;
};

// Declares every option on flags, bound to the members of cl, which must
// outlive the parsing. After parsing, cl.model.given is still to be filled.
void declareOptions(core::FlagSet& flags, CommandLine& cl);

// A numeric option's range, which its help text states; a value outside is
// refused, never clamped.
struct OptionRange {
    std::string option;
    double low, high;
    bool open;  // both ends excluded
};
std::vector<OptionRange> optionRanges();

// The values the parser takes but a run cannot use, in the parser's words: a
// verifier weight or threshold that is not a finite number (it would turn the
// weighted score into NaN), a -verdict or -alpha out of range. Sets
// cl.verifier.Verdict when -verdict is given. Ok when every value is usable.
core::ParseOutcome checkOptionValues(const core::FlagSet& flags, CommandLine& cl);

// "error: unknown -promptset ..." text when the name is not one of the eight
// sets, else empty.
std::string promptSetError(const std::string& name);

}  // namespace pemtic::cli
