#include "core/json_scan.hpp"

#include <charconv>
#include <cstdint>
#include <system_error>

#include "core/text.hpp"

namespace pemtic::core {
namespace {

bool isJsonSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Bytes a string literal holds as they are: no quote, backslash, control
// character or start of a multi-byte sequence.
bool isPlainStringByte(char c) {
    const auto b = static_cast<unsigned char>(c);
    return b >= 0x20 && b < 0x80 && c != '"' && c != '\\';
}

}  // namespace

void JsonScanner::skipSpace() {
    while (pos_ < text_.size() && isJsonSpace(text_[pos_])) ++pos_;
}

bool JsonScanner::consume(char c) {
    skipSpace();
    if (pos_ >= text_.size() || text_[pos_] != c) return false;
    ++pos_;
    return true;
}

bool JsonScanner::atEnd() {
    skipSpace();
    return pos_ == text_.size();
}

bool JsonScanner::readHex4(unsigned& out) {
    if (text_.size() - pos_ < 4) return false;
    out = 0;
    for (int i = 0; i < 4; ++i) {
        const char c = text_[pos_++];
        unsigned digit = 0;
        if (c >= '0' && c <= '9') digit = static_cast<unsigned>(c - '0');
        else if (c >= 'a' && c <= 'f') digit = static_cast<unsigned>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F') digit = static_cast<unsigned>(c - 'A' + 10);
        else return false;
        out = out << 4 | digit;
    }
    return true;
}

bool JsonScanner::readString(std::string& out) {
    if (!consume('"')) return false;
    while (pos_ < text_.size()) {
        std::size_t run = pos_;
        while (run < text_.size() && isPlainStringByte(text_[run])) ++run;
        out.append(text_, pos_, run - pos_);
        pos_ = run;
        if (pos_ >= text_.size()) return false;
        const char c = text_[pos_];
        if (c == '"') {
            ++pos_;
            return true;
        }
        if (static_cast<unsigned char>(c) >= 0x80) {
            // Valid sequences are kept; a broken one the full parser would first replace.
            const auto d = decodeRune(text_, pos_);
            if (d.rune == kReplacementChar && d.size == 1) return false;
            out.append(text_, pos_, d.size);
            pos_ += d.size;
            continue;
        }
        if (c != '\\' || ++pos_ >= text_.size()) return false;  // a control character, or a cut escape
        switch (text_[pos_++]) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case '/': out += '/'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': {
                unsigned unit = 0;
                if (!readHex4(unit)) return false;
                char32_t rune = unit;
                if (unit >= 0xDC00 && unit <= 0xDFFF) return false;  // a low surrogate alone
                if (unit >= 0xD800 && unit <= 0xDBFF) {
                    unsigned low = 0;
                    if (text_.substr(pos_, 2) != "\\u") return false;
                    pos_ += 2;
                    if (!readHex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
                    rune = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                }
                appendUtf8(out, rune);
                break;
            }
            default: return false;
        }
    }
    return false;
}

bool JsonScanner::readNumber(double& out) {
    skipSpace();
    const std::size_t start = pos_;
    const auto digits = [&] {
        const std::size_t from = pos_;
        while (pos_ < text_.size() && isDigit(text_[pos_])) ++pos_;
        return pos_ - from;
    };
    if (pos_ < text_.size() && text_[pos_] == '-') ++pos_;
    if (pos_ >= text_.size() || !isDigit(text_[pos_])) return false;
    if (text_[pos_] == '0') ++pos_;
    else digits();
    bool integer = true;
    if (pos_ < text_.size() && text_[pos_] == '.') {
        ++pos_;
        if (digits() == 0) return false;
        integer = false;
    }
    if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
        ++pos_;
        if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
        if (digits() == 0) return false;
        integer = false;
    }
    const char* first = text_.data() + start;
    const char* last = text_.data() + pos_;
    // An integer that fits is kept as one and converted (so "-0" is 0); any
    // other number is read as a float, correctly rounded as the parser's is.
    if (integer) {
        if (*first == '-') {
            std::int64_t v = 0;
            if (auto r = std::from_chars(first, last, v); r.ec == std::errc() && r.ptr == last) {
                out = static_cast<double>(v);
                return true;
            }
        } else {
            std::uint64_t v = 0;
            if (auto r = std::from_chars(first, last, v); r.ec == std::errc() && r.ptr == last) {
                out = static_cast<double>(v);
                return true;
            }
        }
    }
    double v = 0;
    const auto r = std::from_chars(first, last, v);
    if (r.ec != std::errc() || r.ptr != last) return false;  // out of range: left to the parser
    out = v;
    return true;
}

bool JsonScanner::readNull() {
    skipSpace();
    if (text_.substr(pos_, 4) != "null") return false;
    pos_ += 4;
    return true;
}

bool JsonScanner::skipValue() {
    skipSpace();
    if (pos_ >= text_.size()) return false;
    // Nesting is counted, not recursed into, so deep input cannot exhaust the stack.
    std::size_t depth = 0;
    do {
        skipSpace();
        if (pos_ >= text_.size()) return false;
        const char c = text_[pos_];
        if (c == '"') {
            for (++pos_; pos_ < text_.size() && text_[pos_] != '"'; ++pos_)
                if (text_[pos_] == '\\') ++pos_;
            if (pos_ >= text_.size()) return false;
            ++pos_;
        } else if (c == '{' || c == '[') {
            ++depth;
            ++pos_;
        } else if (c == '}' || c == ']') {
            if (depth == 0) return false;
            --depth;
            ++pos_;
        } else if (c == ',' || c == ':') {
            if (depth == 0) return false;
            ++pos_;
        } else {
            // A number or a literal: everything up to the next delimiter.
            const std::size_t from = pos_;
            while (pos_ < text_.size() && !isJsonSpace(text_[pos_]) && text_[pos_] != ',' && text_[pos_] != ':' &&
                   text_[pos_] != '}' && text_[pos_] != ']' && text_[pos_] != '{' && text_[pos_] != '[' &&
                   text_[pos_] != '"')
                ++pos_;
            if (pos_ == from) return false;
        }
    } while (depth > 0);
    return true;
}

}  // namespace pemtic::core
