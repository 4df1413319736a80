#pragma once
// The MCP reports on standard output (the tool passes std::cout; tests pass a
// string stream): a fingerprint as text or as its file form, a verification
// as text or JSON.

#include <ostream>
#include <string>

#include "core/base/error.hpp"
#include "core/json/json_writer.hpp"
#include "core/report/headline.hpp"
#include "mcp/findings/review.hpp"
#include "mcp/fingerprint/fingerprint.hpp"
#include "mcp/verify/verifier.hpp"

namespace pemtic::mcp {

// With a review, the server's findings follow: a text section, or the
// findings members after the record's own in the JSON form. With a headline
// (a probe's NEW or NEEDS REVIEW) the text opens with it, coloured when
// colour is set, and the JSON form with its "status" and "reason".
void printMCPFingerprint(const MCPFingerprint& fp, bool asJSON, std::ostream& out, const MCPReview* review = nullptr,
                         const core::Headline* headline = nullptr, bool colour = false);
// Opens with the headline: the one given, else mcpVerificationHeadline.
void printMCPVerification(const MCPVerificationResult& result, std::ostream& out, const MCPReview* review = nullptr,
                          const core::Headline* headline = nullptr, bool colour = false);
// What an authentic verdict still reports: the warnings it does not rest on
// and the tools not compared. Prints nothing when there are none.
void printVerificationNotes(const MCPVerificationResult& result, std::ostream& out);
// Whether printVerificationNotes has something to say.
bool hasVerificationNotes(const MCPVerificationResult& result);
// The indented JSON form and a line feed.
void printMCPVerificationJSON(const MCPVerificationResult& result, std::ostream& out,
                              const MCPReview* review = nullptr);

// One anomaly as a JSON object: its rule, severity, tool, message and, when
// asked for, what it was and is now.
void writeAnomaly(core::JsonWriter& w, const MCPAnomaly& anomaly, bool withChange);

// The JSON text of a result, compact (indent 0) or indented, opening with
// the "status" and "reason" of mcpVerificationHeadline. Fails only on a
// non-finite number.
core::Result<std::string> encodeMCPVerificationResult(const MCPVerificationResult& result, int indent,
                                                      const MCPReview* review = nullptr);

}  // namespace pemtic::mcp
