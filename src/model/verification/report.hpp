#pragma once
// The verification result as a human-readable report or as JSON. The tool
// passes std::cout; tests pass a string stream.

#include <ostream>
#include <string>
#include <string_view>

#include "core/base/error.hpp"
#include "model/verification/verification_result.hpp"

namespace pemtic::verification {

// Opens with the headline (verificationHeadline about subject, the model),
// its verdict word coloured when colour is set.
void printVerification(const VerificationResult& result, std::ostream& out, std::string_view subject = {},
                       bool colour = false);

// One line on which known model the answers resemble: "answers look like:
// claude-2.1 (p = 0.41), next gpt4_0613 (p = 0.0001)", or "none of 10 known
// fingerprints matches; closest: ...".
std::string identificationSummary(const IdentificationResult& id);

// Writes the indented JSON form and a line feed. A result that cannot be
// encoded (a non-finite score) writes nothing; write errors are ignored.
void printVerificationJSON(const VerificationResult& result, std::ostream& out);

// The JSON text of the result, compact (indent 0) or indented, opening with
// the headline's "status" and "reason". Fails only on a non-finite number.
core::Result<std::string> encodeVerificationResult(const VerificationResult& result, int indent);

}  // namespace pemtic::verification
