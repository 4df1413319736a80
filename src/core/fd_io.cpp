#include "core/fd_io.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace pemtic::core {

WriteOutcome writeAll(int fd, std::string_view data) {
    WriteOutcome outcome;
    while (outcome.written < data.size()) {
        const ssize_t n = ::write(fd, data.data() + outcome.written, data.size() - outcome.written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            outcome.error = n < 0 ? errno : EIO;
            return outcome;
        }
        outcome.written += static_cast<std::size_t>(n);
    }
    return outcome;
}

Result<std::string> readAll(int fd, std::string_view path) { return readAll(fd, path, SIZE_MAX); }

Result<std::string> readAll(int fd, std::string_view path, std::size_t maxBytes) {
    std::string text;
    char buf[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n == 0) return text;
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(systemError("read", path, errno));
        }
        if (static_cast<std::size_t>(n) > maxBytes - text.size())
            return fail("read " + std::string(path) + ": larger than " + std::to_string(maxBytes) + " bytes");
        text.append(buf, static_cast<std::size_t>(n));
    }
}

}  // namespace pemtic::core
