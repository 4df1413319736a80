#pragma once
// Checks JSON the binary wrote against the published schemas in docs/schemas
// with a real validator (Debian's python3-jsonschema, draft 2020-12).

#include <string>

namespace pemtic::testing {

enum class Documents { One, OnePerLine };

// Empty when every document is valid; otherwise the validator's complaints.
// A missing validator or a schema that is not itself valid is a complaint too,
// never a pass.
std::string schemaProblems(const std::string& schemaFile, const std::string& text,
                           Documents documents = Documents::One);

}  // namespace pemtic::testing
