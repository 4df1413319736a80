#include "engine/canonical_hash.hpp"

#include <algorithm>
#include <cmath>

#include "core/json_writer.hpp"

namespace pemtic::engine {
namespace {

// NaN cannot be hashed anyway, but it must not break the sort: it ranks first.
bool ranksBefore(double va, std::string_view ka, double vb, std::string_view kb) {
    const bool nanA = std::isnan(va), nanB = std::isnan(vb);
    if (nanA || nanB) return nanA != nanB ? nanA : ka < kb;
    return va != vb ? va > vb : ka < kb;
}

template <typename Map>
std::vector<KV> rank(const Map& m, int limit) {
    // Rank pointers to the entries; only the entries kept are copied.
    using Entry = typename Map::value_type;
    std::vector<const Entry*> entries;
    entries.reserve(m.size());
    for (const auto& e : m) entries.push_back(&e);
    const auto before = [](const Entry* a, const Entry* b) {
        return ranksBefore(static_cast<double>(a->second), a->first, static_cast<double>(b->second), b->first);
    };
    std::size_t keep = entries.size();
    if (limit > 0 && entries.size() > static_cast<std::size_t>(limit)) {
        // The order is total, so a partial sort keeps exactly the entries a full sort would.
        keep = static_cast<std::size_t>(limit);
        std::partial_sort(entries.begin(), entries.begin() + limit, entries.end(), before);
    } else {
        std::sort(entries.begin(), entries.end(), before);
    }
    std::vector<KV> out;
    out.reserve(keep);
    for (std::size_t i = 0; i < keep; ++i) out.push_back({entries[i]->first, static_cast<double>(entries[i]->second)});
    return out;
}

template <typename Map>
std::vector<KV> rankOptional(const std::optional<Map>& m, int limit) {
    return m ? rank(*m, limit) : std::vector<KV>{};
}

void writeKVList(core::JsonWriter& w, std::string_view name, const std::vector<KV>& list) {
    w.key(name).beginArray();
    for (const auto& kv : list) w.beginObject().member("k", kv.K).member("v", kv.V).endObject();
    w.endArray();
}

}  // namespace

std::vector<KV> sortKV(const FloatMap& m, int limit) { return rank(m, limit); }
std::vector<KV> sortKInt(const IntMap& m, int limit) { return rank(m, limit); }

core::Result<std::string> canonicalFingerprintText(const BehavioralSignature& sig, const ResponsePatterns& patterns) {
    StringList reasoning = sig.ReasoningPatterns.value_or(StringList{});
    std::sort(reasoning.begin(), reasoning.end());

    core::JsonWriter w;  // compact
    w.beginObject();
    w.member("avg_response_length", sig.AvgResponseLength);
    w.member("vocabulary_complexity", sig.VocabularyComplexity);
    w.member("sentence_complexity", sig.SentenceStructure.ComplexityScore);
    w.key("reasoning_patterns").stringList(reasoning);
    writeKVList(w, "style_markers", rankOptional(sig.StyleMarkers, kCanonicalTopLimit));
    writeKVList(w, "transition_words", rankOptional(patterns.TransitionWords, kCanonicalTopLimit));
    writeKVList(w, "common_phrases", rankOptional(patterns.CommonPhrases, kCanonicalTopLimit));
    writeKVList(w, "unigram_top", rankOptional(patterns.UnigramTF, kCanonicalTopLimit));
    writeKVList(w, "bigram_top", rankOptional(patterns.BigramTF, kCanonicalTopLimit));
    writeKVList(w, "trigram_top", rankOptional(patterns.TrigramTF, kCanonicalTopLimit));
    w.endObject();
    return std::move(w).finish();
}

}  // namespace pemtic::engine
