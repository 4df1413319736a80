#include "engine/fingerprint_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>

#include "core/atomic_file.hpp"
#include "core/fd_io.hpp"
#include "core/json_read.hpp"
#include "core/json_writer.hpp"
#include "core/log.hpp"
#include "core/unique_fd.hpp"

namespace pemtic::engine {
namespace {

using core::Json;
using core::JsonWriter;
using core::ObjectReader;
using core::Status;

void writeSentenceMetrics(JsonWriter& w, const SentenceMetrics& m) {
    w.beginObject();
    w.member("avg_length", m.AvgLength);
    w.member("complexity_score", m.ComplexityScore);
    w.member("variability_index", m.VariabilityIndex);
    w.member("burstiness", m.Burstiness);
    w.endObject();
}

void writeSignature(JsonWriter& w, const BehavioralSignature& s) {
    w.beginObject();
    w.member("avg_response_length", s.AvgResponseLength);
    w.member("vocabulary_complexity", s.VocabularyComplexity);
    w.key("sentence_structure");
    writeSentenceMetrics(w, s.SentenceStructure);
    w.key("reasoning_patterns").stringList(s.ReasoningPatterns);
    w.key("style_markers").map(s.StyleMarkers);
    w.key("error_patterns").stringList(s.ErrorPatterns);
    if (s.AvgLatencyMs != 0) w.member("avg_latency_ms", s.AvgLatencyMs);
    w.endObject();
}

void writePatterns(JsonWriter& w, const ResponsePatterns& p) {
    w.beginObject();
    w.key("common_phrases").map(p.CommonPhrases);
    w.key("transition_words").map(p.TransitionWords);
    w.key("structural_markers").stringList(p.StructuralMarkers);
    w.key("topic_progression").stringList(p.TopicProgression);
    w.key("unigram_tf").map(p.UnigramTF);
    w.key("bigram_tf").map(p.BigramTF);
    w.key("trigram_tf").map(p.TrigramTF);
    w.endObject();
}

void writeParams(JsonWriter& w, const TrainingParams& p) {
    w.beginObject();
    w.member("temperature", p.Temperature);
    w.member("top_p", p.TopP);
    w.member("max_tokens", p.MaxTokens);
    if (!p.Provider.empty()) w.member("provider", p.Provider);
    if (!p.Model.empty()) w.member("model", p.Model);
    if (!p.PromptSet.empty()) w.member("prompt_set", p.PromptSet);
    w.endObject();
}

// Rows are written one per line even in the indented form: a few hundred
// numbers per answer would otherwise take a line each.
void writeAnswerFeatures(JsonWriter& w, const AnswerFeatures& f) {
    w.beginObject();
    w.member("version", f.Version);
    w.key("names").stringList(f.Names);
    w.key("rows").beginArray();
    for (const auto& row : f.Rows) w.numberRow(row);
    w.endArray();
    w.endObject();
}

Status decodeSentenceMetrics(const Json& v, SentenceMetrics& m) {
    return ObjectReader(v, "SentenceMetrics")
        .read("avg_length", m.AvgLength)
        .read("complexity_score", m.ComplexityScore)
        .read("variability_index", m.VariabilityIndex)
        .read("burstiness", m.Burstiness)
        .status();
}

Status decodeSignature(const Json& v, BehavioralSignature& s) {
    return ObjectReader(v, "BehavioralSignature")
        .read("avg_response_length", s.AvgResponseLength)
        .read("vocabulary_complexity", s.VocabularyComplexity)
        .readWith("sentence_structure", [&](const Json& m) { return decodeSentenceMetrics(m, s.SentenceStructure); })
        .read("reasoning_patterns", s.ReasoningPatterns)
        .read("style_markers", s.StyleMarkers)
        .read("error_patterns", s.ErrorPatterns)
        .read("avg_latency_ms", s.AvgLatencyMs)
        .status();
}

Status decodePatterns(const Json& v, ResponsePatterns& p) {
    return ObjectReader(v, "ResponsePatterns")
        .read("common_phrases", p.CommonPhrases)
        .read("transition_words", p.TransitionWords)
        .read("structural_markers", p.StructuralMarkers)
        .read("topic_progression", p.TopicProgression)
        .read("unigram_tf", p.UnigramTF)
        .read("bigram_tf", p.BigramTF)
        .read("trigram_tf", p.TrigramTF)
        .status();
}

Status decodeFeatureRow(const Json& v, std::vector<double>& row) {
    if (!v.is_array()) return std::unexpected(core::typeError(v, "", "list of numbers"));
    row.clear();
    row.reserve(v.size());
    for (const auto& cell : v) {
        if (!cell.is_number()) return std::unexpected(core::typeError(cell, "", "number"));
        row.push_back(cell.get<double>());
    }
    return {};
}

Status decodeAnswerFeatures(const Json& v, AnswerFeatures& f) {
    return ObjectReader(v, "AnswerFeatures")
        .read("version", f.Version)
        .read("names", f.Names)
        .readWith("rows", [&](const Json& rows) { return core::decodeList(rows, f.Rows, decodeFeatureRow); })
        .status();
}

Status decodeParams(const Json& v, TrainingParams& p) {
    return ObjectReader(v, "TrainingParams")
        .read("temperature", p.Temperature)
        .read("top_p", p.TopP)
        .read("max_tokens", p.MaxTokens)
        .read("provider", p.Provider)
        .read("model", p.Model)
        .read("prompt_set", p.PromptSet)
        .status();
}

void writeFingerprint(JsonWriter& w, const TrelkFingerprint& fp) {
    w.beginObject();
    w.member("schema_version", fp.SchemaVersion);
    w.member("model_id", fp.ModelID);
    w.key("behavioral_signature");
    writeSignature(w, fp.BehavioralSignature);
    w.member("cryptographic_hash", fp.CryptographicHash);
    w.key("response_patterns");
    writePatterns(w, fp.ResponsePatterns);
    w.member("generated_at", core::formatRFC3339Nano(fp.GeneratedAt));
    w.member("sample_size", fp.SampleSize);
    w.member("confidence_score", fp.ConfidenceScore);
    if (!fp.Notes.empty()) w.member("notes", fp.Notes);
    if (!fp.TrainingPrompts.empty()) w.key("training_prompts").stringList(fp.TrainingPrompts);
    if (fp.Params) {
        w.key("training_params");
        writeParams(w, *fp.Params);
    }
    if (fp.AnswerFeatures) {
        w.key("answer_features");
        writeAnswerFeatures(w, *fp.AnswerFeatures);
    }
    w.endObject();
}

}  // namespace

core::Result<std::string> encodeFingerprintFile(const TrelkFingerprint& fp) {
    JsonWriter w(2);
    writeFingerprint(w, fp);
    auto text = std::move(w).finish();
    if (text) *text += '\n';
    return text;
}

core::Result<TrelkFingerprint> decodeFingerprint(std::string_view text) {
    auto json = core::parseFirstJsonValue(text);
    if (!json) return core::fail(json.error());
    TrelkFingerprint fp;
    auto st =
        ObjectReader(*json, "TrelkFingerprint")
            .read("schema_version", fp.SchemaVersion)
            .read("model_id", fp.ModelID)
            .readWith("behavioral_signature", [&](const Json& v) { return decodeSignature(v, fp.BehavioralSignature); })
            .read("cryptographic_hash", fp.CryptographicHash)
            .readWith("response_patterns", [&](const Json& v) { return decodePatterns(v, fp.ResponsePatterns); })
            .read("generated_at", fp.GeneratedAt)
            .read("sample_size", fp.SampleSize)
            .read("confidence_score", fp.ConfidenceScore)
            .read("notes", fp.Notes)
            .read("training_prompts", fp.TrainingPrompts)
            .readWith("training_params",
                      [&](const Json& v) {
                          TrainingParams params;
                          if (auto s = decodeParams(v, params); !s) return s;
                          fp.Params = std::move(params);
                          return Status{};
                      })
            .readWith("answer_features",
                      [&](const Json& v) {
                          AnswerFeatures features;
                          if (auto s = decodeAnswerFeatures(v, features); !s) return s;
                          fp.AnswerFeatures = std::move(features);
                          return Status{};
                      })
            .status();
    if (!st) return core::fail(st.error());
    return fp;
}

core::Status SaveFingerprintToFile(const TrelkFingerprint& fp, const std::string& path) {
    // Streamed: the n-gram maps of a large sample make a file of many megabytes.
    auto bytes = core::replaceFileAtomically(path, [&](const core::FileChunkWriter& write) -> Status {
        JsonWriter w(2, write);
        writeFingerprint(w, fp);
        auto rest = std::move(w).finish();
        if (!rest) return core::fail(rest.error());
        *rest += '\n';
        return write(*rest);
    });
    if (!bytes) return core::fail(bytes.error());
    core::log::info("fingerprint saved", {{"file", path}, {"bytes", static_cast<long long>(*bytes)}});
    return {};
}

core::Result<TrelkFingerprint> LoadFingerprintFromFile(const std::string& path) {
    core::UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0) return core::failWrapped("open for read", core::systemError("open", path, errno));
    auto text = core::readAll(file.get(), path);
    if (!text) return core::failWrapped("decode", text.error());
    auto fp = decodeFingerprint(*text);
    if (!fp) return core::failWrapped("decode", fp.error());
    return fp;
}

}  // namespace pemtic::engine
