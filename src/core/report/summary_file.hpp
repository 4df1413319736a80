#pragma once
// Where a run's Markdown summary goes and how it gets there: -summary FILE,
// or the file a GitHub Actions step names in GITHUB_STEP_SUMMARY. The file
// collects the summaries of several steps or runs, so a summary is appended,
// never written over; it is opened as the checkpoint is (O_APPEND|O_CREAT, a
// symbolic link refused unless -follow-symlinks, a FIFO nobody reads failing
// at once).

#include <string>
#include <string_view>

#include "core/base/error.hpp"

namespace pemtic::core {

inline constexpr const char* kStepSummaryEnv = "GITHUB_STEP_SUMMARY";

struct SummaryTarget {
    std::string path;         // empty: no summary is written
    bool explicitly = false;  // named with -summary, not by the environment
    bool followSymlinks = false;

    [[nodiscard]] bool wanted() const { return !path.empty(); }
};

// -summary when given, else the value of GITHUB_STEP_SUMMARY (environment,
// may be null or empty: no summary).
SummaryTarget summaryTarget(std::string_view option, bool given, const char* environment, bool followSymlinks);

// Appends markdown to the file in one write, creating it (mode 0644: a CI
// runner reads it as another user) when missing. Errors: "summary: " and
// the cause, which names the file.
Status appendSummary(const SummaryTarget& target, std::string_view markdown);

// appendSummary, and the exit status the run ends with. A summary that could
// not be written is logged with its file. Named with -summary, it was asked
// for: a run that would succeed fails with 1 and any other status stays as it
// is (a verdict of "not authentic" still says so). Named only by the
// environment, the run's status stays, with a warning: the step's own result
// must not change with a file the runner provides.
int deliverSummary(const SummaryTarget& target, std::string_view markdown, int status);

}  // namespace pemtic::core
