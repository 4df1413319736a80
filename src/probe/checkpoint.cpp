#include "probe/checkpoint.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <unordered_map>
#include <utility>

#include "core/fd_io.hpp"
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
    const core::UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0) return false;
    struct stat st {};
    if (::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0) return false;
    char last = '\n';
    return ::pread(file.get(), &last, 1, st.st_size - 1) == 1 && last != '\n';
}

}  // namespace

core::Result<CheckpointWriter> CheckpointWriter::open(const std::string& path) {
    core::UniqueFd file(::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644));
    if (file.get() < 0) return core::fail(core::systemError("open", path, errno));
    const bool unfinished = endsInsideLine(path);
    return CheckpointWriter(std::move(file), path, unfinished);
}

core::Status CheckpointWriter::appendLine(const std::string& line) {
    std::string buf;
    buf.reserve(line.size() + 2);
    if (startWithLineFeed_) buf += '\n';
    buf += line;
    buf += '\n';
    if (const auto out = core::writeAll(file_.get(), buf); out.error != 0) {
        // Whatever reached the file is an unfinished line now (at worst the
        // repair costs one blank line, which readers skip).
        if (out.written > 0) startWithLineFeed_ = true;
        return core::fail(core::systemError("write", path_, out.error));
    }
    startWithLineFeed_ = false;
    return {};
}

}  // namespace pemtic::probe
