#include "core/report/summary_file.hpp"

#include <cerrno>

#include "core/base/log.hpp"
#include "core/io/atomic_file.hpp"
#include "core/io/fd_io.hpp"

namespace pemtic::core {

SummaryTarget summaryTarget(std::string_view option, bool given, const char* environment, bool followSymlinks) {
    SummaryTarget target;
    target.followSymlinks = followSymlinks;
    if (given) {
        target.path = std::string(option);
        target.explicitly = true;
    } else if (environment != nullptr) {
        target.path = environment;
    }
    return target;
}

Status appendSummary(const SummaryTarget& target, std::string_view markdown) {
    constexpr std::string_view prefix = "summary";
    auto file = openRecordFile(target.path, {.newFileMode = 0644, .followSymlinks = target.followSymlinks});
    if (!file) return failWrapped(prefix, std::move(file.error()));
    if (const WriteOutcome wrote = writeAll(file->get(), markdown); wrote.error != 0)
        return failWrapped(prefix, systemError("write", target.path, wrote.error));
    if (file->close() != 0) return failWrapped(prefix, systemError("close", target.path, errno));
    return {};
}

int deliverSummary(const SummaryTarget& target, std::string_view markdown, int status) {
    if (!target.wanted()) return status;
    const Status written = appendSummary(target, markdown);
    if (written) return status;
    if (target.explicitly) {
        log::error("summary not written", {{"file", target.path}, {"error", written.error()}});
        return status == 0 ? 1 : status;
    }
    log::warn("summary not written",
              {{"file", target.path}, {"from", std::string(kStepSummaryEnv)}, {"error", written.error()}});
    return status;
}

}  // namespace pemtic::core
