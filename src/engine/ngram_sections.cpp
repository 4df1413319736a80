#include "engine/ngram_sections.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "core/json_scan.hpp"
#include "engine/ngram_map.hpp"

namespace pemtic::engine {
namespace {

struct Range {
    std::size_t begin = 0, end = 0;
};

constexpr std::array<std::string_view, 3> kMapNames = {"unigram_tf", "bigram_tf", "trigram_tf"};

// Most n-grams occur once or twice, so a map holds few distinct numbers among
// its many values. The same text always reads as the same double, so each
// text is converted once while it stays in this small table.
class NumberTexts {
public:
    bool value(std::string_view text, double& out) {
        std::uint64_t tail = 0;
        const std::size_t n = std::min(text.size(), sizeof tail);
        std::memcpy(&tail, text.data() + text.size() - n, n);
        auto& slot = slots_[((tail ^ text.size()) * 0x9E3779B97F4A7C15ULL) >> (64 - kSlotBits)];
        if (slot.first.data() != nullptr && slot.first == text) {
            out = slot.second;
            return true;
        }
        if (!core::JsonScanner::numberValue(text, out)) return false;
        slot = {text, out};
        return true;
    }

private:
    static constexpr unsigned kSlotBits = 8;
    std::array<std::pair<std::string_view, double>, 1U << kSlotBits> slots_{};
};

// One object of text keys and numbers, its keys in strictly ascending byte
// order (so each once): the order a parsed object, and so the decoder, gives.
std::optional<NgramMap> readMap(core::JsonScanner& in) {
    if (!in.consume('{')) return std::nullopt;
    NgramMap map;
    if (in.consume('}')) return map;
    NumberTexts numbers;
    std::string decoded;
    do {
        std::string_view key, number;
        double v = 0;
        if (!in.readPlainString(key)) {
            decoded.clear();
            if (!in.readString(decoded)) return std::nullopt;
            key = decoded;
        }
        if (!in.consume(':') || !in.readNumberText(number) || !numbers.value(number, v) || !map.append(key, v))
            return std::nullopt;
    } while (in.consume(','));
    if (!in.consume('}')) return std::nullopt;
    return map;
}

// Calls member(name, in) for every member of the object at the scanner's
// position, the scanner before the member's value, which member passes over;
// false when the object is malformed or member says stop.
template <typename Member>
bool forEachMember(core::JsonScanner& in, Member member) {
    if (!in.consume('{')) return false;
    if (in.consume('}')) return true;
    std::string name;
    do {
        name.clear();
        if (!in.readString(name) || !in.consume(':')) return false;
        if (!member(name, in)) return false;
    } while (in.consume(','));
    return in.consume('}');
}

}  // namespace

void NgramSections::moveInto(ResponsePatterns& patterns) && {
    if (unigrams) patterns.UnigramTF = std::move(*unigrams);
    if (bigrams) patterns.BigramTF = std::move(*bigrams);
    if (trigrams) patterns.TrigramTF = std::move(*trigrams);
}

std::optional<NgramSections> cutNgramSections(std::string_view text) {
    // The exact member name wins over any spelled in other case, so only the
    // exactly named members matter, and each of them must occur once.
    NgramSections out;
    const std::array<std::optional<NgramMap>*, kMapNames.size()> targets = {&out.unigrams, &out.bigrams, &out.trigrams};
    std::array<bool, kMapNames.size()> seen{};
    std::vector<Range> cuts;  // in text order
    bool seenPatterns = false;
    core::JsonScanner in(text);
    const bool plain = forEachMember(in, [&](const std::string& name, core::JsonScanner& top) {
        if (name != "response_patterns") return top.skipValue();
        if (std::exchange(seenPatterns, true)) return false;
        return forEachMember(top, [&](const std::string& inner, core::JsonScanner& nested) {
            const auto k = static_cast<std::size_t>(std::find(kMapNames.begin(), kMapNames.end(), inner) - kMapNames.begin());
            if (k == kMapNames.size()) return nested.skipValue();
            if (std::exchange(seen[k], true)) return false;
            const std::size_t start = nested.position();
            if (nested.readNull()) return true;  // null: left to the decoder
            auto map = readMap(nested);
            if (!map) return false;
            *targets[k] = std::move(*map);
            cuts.push_back({start, nested.position()});
            return true;
        });
    });
    if (!plain || !seenPatterns) return std::nullopt;

    std::size_t copied = 0;
    for (const auto& range : cuts) {
        out.rest.append(text, copied, range.begin - copied);
        out.rest += "{}";
        copied = range.end;
    }
    out.rest.append(text, copied);
    return out;
}

}  // namespace pemtic::engine
