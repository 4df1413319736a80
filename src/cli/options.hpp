#pragma once
// The tool's complete option table and the values parsed from it.

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "core/flags.hpp"
#include "workflow/options.hpp"

namespace pemtic::cli {

// The version text, fixed at build time.
const char* versionText();

using workflow::Options;

// Declares every option on `flags` (in the table's order) and, after
// flags.parse(), copies the parsed values into an Options record.
class OptionTable {
public:
    explicit OptionTable(core::FlagSet& flags);
    [[nodiscard]] Options collect() const;

private:
    using Binding = std::function<void(Options&)>;  // copies one parsed value into its field
    core::FlagSet& flags_;
    std::vector<Binding> bindings_;
};

}  // namespace pemtic::cli
