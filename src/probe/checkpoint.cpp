#include "probe/checkpoint.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <unordered_map>
#include <utility>

#include "core/line_reader.hpp"
#include "core/log.hpp"
#include "core/text.hpp"

namespace pemtic::probe {

using interactions::AIInteraction;

std::vector<AIInteraction> loadCheckpoint(const std::string& path) {
    std::vector<AIInteraction> entries;
    std::ifstream in(path, std::ios::binary);
    if (!in) return entries;
    core::LineReader lines(in, kMaxCheckpointLineBytes);
    while (true) {
        auto line = lines.next();
        if (!line || !*line) break;
        const std::string_view trimmed = core::trimSpace(**line);
        if (trimmed.empty()) continue;
        auto rec = interactions::decodeInteraction(trimmed);
        if (!rec) {
            core::log::warn("checkpoint: skipping corrupt line", {{"error", rec.error()}});
            continue;
        }
        entries.push_back(std::move(*rec));
    }
    return entries;
}

RestoredSlots restoreCheckpoint(const std::string& path, const std::vector<std::string>& prompts) {
    RestoredSlots slots;
    slots.results.resize(prompts.size());
    slots.done.assign(prompts.size(), false);

    struct Positions {
        std::vector<std::size_t> at;  // ascending
        std::size_t taken = 0;
    };
    std::unordered_map<std::string, Positions> byText;
    for (std::size_t i = 0; i < prompts.size(); ++i) byText[prompts[i]].at.push_back(i);

    for (AIInteraction& entry : loadCheckpoint(path)) {
        auto it = byText.find(entry.Prompt);
        if (it == byText.end() || it->second.taken == it->second.at.size()) {
            core::log::warn("checkpoint entry has no matching prompt slot", {{"prompt", entry.Prompt}});
            continue;
        }
        const std::size_t pos = it->second.at[it->second.taken++];
        slots.results[pos] = std::move(entry);
        slots.done[pos] = true;
        ++slots.restored;
    }
    if (slots.restored > 0) {
        core::log::info("checkpoint resumed",
                        {{"loaded", slots.restored}, {"remaining", static_cast<int>(prompts.size()) - slots.restored}});
    }
    return slots;
}

namespace {

// True when the file at path holds data whose last byte is not a line feed.
bool endsInsideLine(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    bool unfinished = false;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
        char last = '\n';
        unfinished = ::pread(fd, &last, 1, st.st_size - 1) == 1 && last != '\n';
    }
    ::close(fd);
    return unfinished;
}

}  // namespace

core::Result<CheckpointWriter> CheckpointWriter::open(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return core::fail(core::systemError("open", path, errno));
    return CheckpointWriter(fd, path, endsInsideLine(path));
}

CheckpointWriter::CheckpointWriter(CheckpointWriter&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      path_(std::move(other.path_)),
      startWithLineFeed_(other.startWithLineFeed_) {}

CheckpointWriter& CheckpointWriter::operator=(CheckpointWriter&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        path_ = std::move(other.path_);
        startWithLineFeed_ = other.startWithLineFeed_;
    }
    return *this;
}

CheckpointWriter::~CheckpointWriter() {
    if (fd_ >= 0) ::close(fd_);
}

core::Status CheckpointWriter::appendLine(const std::string& line) {
    std::string buf;
    buf.reserve(line.size() + 2);
    if (startWithLineFeed_) buf += '\n';
    buf += line;
    buf += '\n';
    std::size_t off = 0;
    while (off < buf.size()) {
        const ssize_t n = ::write(fd_, buf.data() + off, buf.size() - off);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const int err = n < 0 ? errno : EIO;
            // Whatever reached the file is an unfinished line now (at worst
            // the repair costs one blank line, which readers skip).
            if (off > 0) startWithLineFeed_ = true;
            return core::fail(core::systemError("write", path_, err));
        }
        off += static_cast<std::size_t>(n);
    }
    startWithLineFeed_ = false;
    return {};
}

}  // namespace pemtic::probe
