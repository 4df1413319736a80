#include "support/schema_check.hpp"

#include "support/run_process.hpp"

namespace pemtic::testing {

std::string schemaProblems(const std::string& schemaFile, const std::string& text, Documents documents) {
    const std::string source = PEMTIC_SOURCE_DIR;
    std::vector<std::string> args = {source + "/tests/support/validate_json.py",
                                     source + "/docs/schemas/" + schemaFile};
    if (documents == Documents::OnePerLine) args.emplace_back("--lines");
    ProcessOptions options;
    options.stdinText = text;
    // Debian's interpreter, where the bootstrap installs python3-jsonschema.
    const auto r = runProcess("/usr/bin/python3", args, options);
    if (r.status == 0) return "";
    return schemaFile + " (validator status " + std::to_string(r.status) + "):\n" + r.err;
}

}  // namespace pemtic::testing
