#include "model/verification/diff.hpp"

#include <cmath>
#include <cstdint>
#include <set>
#include <vector>

#include "core/base/time.hpp"
#include "core/report/delta_text.hpp"
#include "core/report/table.hpp"
#include "core/text/format.hpp"
#include "core/text/terminal_text.hpp"
#include "model/engine/fingerprint.hpp"
#include "model/engine/fingerprint_file.hpp"
#include "model/verification/columns.hpp"
#include "model/verification/optional_view.hpp"
#include "model/verification/similarity.hpp"
#include "model/verification/verdict_headline.hpp"

namespace pemtic::verification {
namespace {

constexpr std::size_t kHashPrefixBytes = 16;

std::string join(const std::vector<std::string>& list, std::string_view sep) {
    std::string out;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (i > 0) out += sep;
        out += list[i];
    }
    return out;
}

std::string hashPrefix(const std::string& hash) { return hash.substr(0, kHashPrefixBytes) + "..."; }

double styleValue(const engine::FloatMap& markers, const std::string& key) {
    const auto it = markers.find(key);
    return it == markers.end() ? 0 : it->second;
}

// One section's rows as a table: numbers and changes are kept whole, labels
// and texts give way on a narrow terminal.
void writeRows(std::ostream& out, std::vector<std::vector<std::string>> rows, const core::ReportStyle& style) {
    core::Table table;
    table.indent = "  ";
    const bool numbers = !rows.empty() && rows.front().size() == 4;
    table.rows = std::move(rows);
    if (numbers) table.keepWhole = {1, 2, 3};
    core::writeTable(table, style.width, out);
}

void writeHeader(std::ostream& out, const engine::TrelkFingerprint& a, const engine::TrelkFingerprint& b,
                 const core::ReportStyle& style) {
    out << "=== Fingerprint Comparison ===\n\n";
    const char* match = a.CryptographicHash == b.CryptographicHash ? "YES" : "NO";
    writeRows(
        out,
        {diffTextRow("Model ID", a.ModelID, b.ModelID), diffTextRow("Schema Version", a.SchemaVersion, b.SchemaVersion),
         diffTextRow("Sample Size", std::to_string(a.SampleSize), std::to_string(b.SampleSize)),
         diffTextRow("Confidence", formatFixed(a.ConfidenceScore, 1) + "%", formatFixed(b.ConfidenceScore, 1) + "%"),
         diffTextRow("Generated At", core::formatRFC3339(a.GeneratedAt), core::formatRFC3339(b.GeneratedAt)),
         diffTextRow("Hash", hashPrefix(a.CryptographicHash), hashPrefix(b.CryptographicHash)),
         diffTextRow("Hash Match", match, match)},
        style);
}

void writeSignature(std::ostream& out, const engine::BehavioralSignature& a, const engine::BehavioralSignature& b,
                    const core::ReportStyle& style) {
    out << "\n--- Behavioral Signature ---\n";
    writeRows(
        out,
        {diffNumberRow("Avg Response Length", a.AvgResponseLength, b.AvgResponseLength),
         diffNumberRow("Vocabulary Complexity", a.VocabularyComplexity, b.VocabularyComplexity),
         diffNumberRow("Sentence Avg Length", a.SentenceStructure.AvgLength, b.SentenceStructure.AvgLength),
         diffNumberRow("Sentence Complexity", a.SentenceStructure.ComplexityScore, b.SentenceStructure.ComplexityScore),
         diffNumberRow("Variability Index", a.SentenceStructure.VariabilityIndex, b.SentenceStructure.VariabilityIndex),
         diffNumberRow("Burstiness", a.SentenceStructure.Burstiness, b.SentenceStructure.Burstiness)},
        style);

    out << "\n--- Style Markers ---\n";
    const auto& left = orEmpty(a.StyleMarkers);
    const auto& right = orEmpty(b.StyleMarkers);
    std::set<std::string> keys;
    for (const auto& [key, v] : left) keys.insert(key);
    for (const auto& [key, v] : right) keys.insert(key);
    std::vector<std::vector<std::string>> markers;
    for (const std::string& key : keys)
        markers.push_back(diffNumberRow(key, styleValue(left, key), styleValue(right, key)));
    writeRows(out, std::move(markers), style);

    out << "\n--- Reasoning Patterns ---\n";
    const auto& reasoningA = orEmpty(a.ReasoningPatterns);
    const auto& reasoningB = orEmpty(b.ReasoningPatterns);
    writeRows(out, {diffTextRow("FP1", join(reasoningA, ", "), ""), diffTextRow("FP2", "", join(reasoningB, ", "))},
              style);
    out << "  Jaccard Similarity: " << formatFixed(100 * jaccard(reasoningA, reasoningB), 1) << "%\n";
}

void writeNgrams(std::ostream& out, const engine::ResponsePatterns& a, const engine::ResponsePatterns& b) {
    const double uni = cosineOnMaps(orEmpty(a.UnigramTF), orEmpty(b.UnigramTF));
    const double bi = cosineOnMaps(orEmpty(a.BigramTF), orEmpty(b.BigramTF));
    const double tri = cosineOnMaps(orEmpty(a.TrigramTF), orEmpty(b.TrigramTF));
    out << "\n--- N-gram Cosine Similarity ---\n";
    out << "  Unigram: " << formatFixed(100 * uni, 1) << "%\n";
    out << "  Bigram:  " << formatFixed(100 * bi, 1) << "%\n";
    out << "  Trigram: " << formatFixed(100 * tri, 1) << "%\n";
    out << "  Average: " << formatFixed(100 * ((uni + bi + tri) / 3), 1) << "%\n";
}

}  // namespace

std::vector<std::string> diffTextRow(std::string_view label, std::string_view left, std::string_view right) {
    // Everything in a row comes from the two files: shown escaped.
    return {core::concat(left == right ? "  " : "~ ", core::terminalText(label)), core::terminalText(left),
            core::terminalText(right)};
}

std::vector<std::string> diffNumberRow(std::string_view label, double left, double right) {
    const double delta = right - left;
    const double percent = left == 0 ? 0 : delta / std::abs(left) * 100;
    const bool changed = std::abs(percent) > 5 || std::abs(delta) > 0.01;
    return {core::concat(changed ? "~ " : "  ", core::terminalText(label)), formatFixed(left, 6), formatFixed(right, 6),
            core::deltaText(left, right)};
}

int runDiff(const std::string& path1, const std::string& path2, std::ostream& out, std::ostream& err,
            const core::ReportStyle& style) {
    auto first = engine::LoadFingerprintFromFile(path1);
    if (!first) {
        err << "load " << path1 << ": " << first.error().message() << "\n";
        return 1;
    }
    auto second = engine::LoadFingerprintFromFile(path2);
    if (!second) {
        err << "load " << path2 << ": " << second.error().message() << "\n";
        return 1;
    }
    out << core::headlineLine(diffHeadline(*first, *second, VerifierSettings{}), style.colour) << "\n";
    writeHeader(out, *first, *second, style);
    writeSignature(out, first->BehavioralSignature, second->BehavioralSignature, style);
    writeNgrams(out, first->ResponsePatterns, second->ResponsePatterns);
    return 0;
}

}  // namespace pemtic::verification
