#pragma once
// The entry: parses the options, chooses the one mode to run and returns the
// process exit status.

#include "workflow/options.hpp"

namespace pemtic::cli {

using workflow::Streams;

int run(int argc, const char* const* argv, Streams streams);

}  // namespace pemtic::cli
