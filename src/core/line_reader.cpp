#include "core/line_reader.hpp"

#include "core/format.hpp"

namespace pemtic::core {

Result<std::optional<std::string>> LineReader::next() {
    if (done_) return std::optional<std::string>();
    std::string line;
    std::streambuf* buf = in_.rdbuf();
    if (buf == nullptr) return fail("read input: no stream");
    while (true) {
        int c;
        try {
            c = buf->sbumpc();
        } catch (const std::exception& e) {
            done_ = true;
            return fail(std::string("read input: ") + e.what());
        }
        if (c == std::char_traits<char>::eof()) {
            done_ = true;
            if (in_.bad()) return fail("read input: stream error");
            if (line.empty()) return std::optional<std::string>();
            break;
        }
        if (c == '\n') break;
        // The cap applies to the line's content; one byte of slack lets a
        // carriage return that ends a maximal line be dropped below.
        if (line.size() >= max_ + 1) {
            done_ = true;
            return fail(strformat("read input: line too long (over %zu bytes)", max_), ErrorKind::TooLong);
        }
        line += static_cast<char>(c);
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > max_) {
        done_ = true;
        return fail(strformat("read input: line too long (over %zu bytes)", max_), ErrorKind::TooLong);
    }
    return std::optional<std::string>(std::move(line));
}

}  // namespace pemtic::core
