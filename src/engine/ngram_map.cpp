/*
 * Keeps text keys and their numbers as a flat sorted map: the keys lie end to end in one string,
 * with each key's end offset and value in two parallel vectors. Entries are added at the back in
 * strictly ascending byte order, which is what lets find search by halving. The append methods
 * differ in whether they check that order and whether they join the key from parts in place. End
 * offsets are 32-bit, so a key that would take the buffer past that range is refused.
 */
#include "engine/ngram_map.hpp"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <limits>

#include <nlohmann/json.hpp>

#include "core/json_read.hpp"

namespace pemtic::engine {

NgramMap::NgramMap(std::initializer_list<value_type> entries) {
    std::vector<value_type> sorted(entries);
    // Stability keeps equal keys in the order given: {"b",1}, {"a",2}, {"b",3} ends as a=2, b=1.
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [key, value] : sorted) append(key, value);  // a repeat after the first is refused
}

NgramMap::NgramMap(const std::map<std::string, double>& entries) {
    std::size_t bytes = 0;
    for (const auto& [key, value] : entries) bytes += key.size();
    reserve(entries.size(), bytes);
    for (const auto& [key, value] : entries) append(key, value);
}

void NgramMap::reserve(std::size_t entries, std::size_t keyBytes) {
    keys_.reserve(keyBytes);
    keyEnds_.reserve(entries);
    values_.reserve(entries);
}

bool NgramMap::fitsAfterLast(std::string_view key) const {
    if (keys_.size() + key.size() > std::numeric_limits<std::uint32_t>::max()) return false;
    // The comparison is strict, so a duplicate is refused, and an empty key can only be the first
    // entry.
    return empty() || this->key(size() - 1) < key;
}

bool NgramMap::append(std::string_view key, double value) {
    if (!fitsAfterLast(key)) return false;
    keys_ += key;
    keyEnds_.push_back(static_cast<std::uint32_t>(keys_.size()));
    values_.push_back(value);
    return true;
}

namespace {

// Copies n bytes; the short copies that make up n-grams (a word or two) are
// done with a few fixed-size moves instead of a library call each.
char* copyBytes(char* to, std::string_view from) {
    const std::size_t n = from.size();
    const char* src = from.data();
    // Two 8-byte copies that may overlap cover the whole range: for n = 11 they write bytes 0-7
    // and 3-10.
    if (n >= 8 && n <= 16) {
        std::memcpy(to, src, 8);
        std::memcpy(to + n - 8, src + n - 8, 8);
    } else if (n >= 4 && n < 8) {
        std::memcpy(to, src, 4);
        std::memcpy(to + n - 4, src + n - 4, 4);
    } else if (n < 4) {
        for (std::size_t i = 0; i < n; ++i) to[i] = src[i];
    } else {
        std::memcpy(to, src, n);
    }
    return to + n;
}

}  // namespace

// On success the buffer runs past the last recorded key end, so the caller must either record the
// new key or cut the buffer back.
bool NgramMap::joinAtEnd(std::span<const std::string_view> parts) {
    std::size_t length = parts.empty() ? 0 : parts.size() - 1;
    for (auto part : parts) length += part.size();
    const std::size_t start = keys_.size();
    if (start + length > std::numeric_limits<std::uint32_t>::max()) return false;
    // The bytes before start survive the resize, but growth may move the buffer, so parts must not
    // point into keys_.
    keys_.resize_and_overwrite(start + length, [&](char* buffer, std::size_t size) {
        char* at = buffer + start;
        for (std::size_t i = 0; i < parts.size(); ++i) {
            if (i > 0) *at++ = ' ';
            at = copyBytes(at, parts[i]);
        }
        return size;
    });
    return true;
}

void NgramMap::keepJoined(double value) {
    keyEnds_.push_back(static_cast<std::uint32_t>(keys_.size()));
    values_.push_back(value);
}

bool NgramMap::appendJoined(std::span<const std::string_view> parts, double value) {
    // Joined in place at the end of the buffer, then kept or dropped.
    const std::size_t start = keys_.size();
    if (!joinAtEnd(parts)) return false;
    const std::string_view joined(keys_.data() + start, keys_.size() - start);
    if (!empty() && !(key(size() - 1) < joined)) {
        // Restores the buffer to the last recorded end; leftover bytes would become the front of
        // the next key.
        keys_.resize(start);
        return false;
    }
    keepJoined(value);
    return true;
}

// The caller guarantees ascending order: with asserts compiled out, a misplaced key is stored and
// find can miss entries. False means only that the length limit was hit.
bool NgramMap::appendJoinedInOrder(std::span<const std::string_view> parts, double value) {
    [[maybe_unused]] const std::size_t start = keys_.size();
    if (!joinAtEnd(parts)) return false;
    assert(empty() || key(size() - 1) < std::string_view(keys_.data() + start, keys_.size() - start));
    keepJoined(value);
    return true;
}

NgramMap::const_iterator NgramMap::find(std::string_view key) const {
    std::size_t lo = 0, hi = size();
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (this->key(mid) < key)
            lo = mid + 1;
        else
            hi = mid;
    }
    // lo is now the first key not below the one sought, so one equality test decides; a miss
    // yields position size().
    return {this, lo < size() && this->key(lo) == key ? lo : size()};
}

core::Status decodeValue(const nlohmann::json& v, NgramMap& out) {
    if (v.is_null()) return {};
    if (!v.is_object()) return std::unexpected(core::typeError(v, "", "object"));
    // Filled aside so that a bad value leaves out as it was; null also leaves it untouched.
    NgramMap result;
    // A parsed object holds its members in byte order, each key once.
    for (const auto& [key, item] : v.items()) {
        double value = 0;
        if (auto st = core::decodeValue(item, value); !st) return st;
        result.append(key, value);
    }
    out = std::move(result);
    return {};
}

}  // namespace pemtic::engine
