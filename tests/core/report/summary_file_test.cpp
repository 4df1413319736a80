/*
 * Checks where a run's summary goes and what happens when it cannot be written. summaryTarget
 * picks the path and notes whether the user asked for it, appendSummary adds text to that file,
 * and deliverSummary wraps the append, logs a failure and works out the exit status. The tests use
 * real files in temporary directories, since links, modes and existing content are the point.
 */
#include "core/report/summary_file.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

namespace pemtic::core {
namespace {

using testing::readFile;
using testing::TempDir;
using testing::writeFile;

TEST(SummaryFile, TheOptionWinsOverTheEnvironment) {
    struct Case {
        std::string option;
        bool given;
        const char* environment;
        std::string wantPath;
        bool wantExplicit;
    };
    // An empty environment value counts as unset. Only a path from the option is marked explicit,
    // which later decides whether a failed write fails the run.
    const Case cases[] = {
        {"run.md", true, "/runner/step_summary", "run.md", true},
        {"", false, "/runner/step_summary", "/runner/step_summary", false},
        {"", false, nullptr, "", false},
        {"", false, "", "", false},
    };
    for (const Case& c : cases) {
        const SummaryTarget target = summaryTarget(c.option, c.given, c.environment, false);
        EXPECT_EQ(target.path, c.wantPath);
        EXPECT_EQ(target.explicitly, c.wantExplicit);
        EXPECT_EQ(target.wanted(), !c.wantPath.empty());
    }
}

TEST(SummaryFile, SummariesAreAppendedToWhatTheFileHolds) {
    TempDir dir;
    // Naming only the path leaves the other fields at their defaults: not explicit, and links
    // refused.
    const SummaryTarget target{.path = dir.file("summary.md")};
    writeFile(target.path, "# Earlier step\n\n");
    ASSERT_TRUE(appendSummary(target, "first\n"));
    ASSERT_TRUE(appendSummary(target, "second\n"));
    EXPECT_EQ(readFile(target.path), "# Earlier step\n\nfirst\nsecond\n");
}

TEST(SummaryFile, ASymbolicLinkIsWrittenThroughOnlyWhenAllowed) {
    TempDir dir;
    const std::string real = dir.file("real.md"), link = dir.file("link.md");
    writeFile(real, "kept\n");
    std::filesystem::create_symlink(real, link);
    const auto refused = appendSummary({.path = link}, "x\n");
    ASSERT_FALSE(refused);
    // rfind with position 0 matches only at the start, so this checks the message's beginning and
    // leaves the system's wording after it open.
    EXPECT_EQ(refused.error().message().rfind("summary: refuse to write through a symbolic link: " + link, 0), 0u)
        << refused.error().message();
    // The refusal has to come before anything is written through the link.
    EXPECT_EQ(readFile(real), "kept\n");
    ASSERT_TRUE(appendSummary({.path = link, .followSymlinks = true}, "x\n"));
    EXPECT_EQ(readFile(real), "kept\nx\n");
}

TEST(SummaryFile, AFileThatCannotBeWrittenFailsOnlyARunThatAskedForIt) {
    TempDir dir;
    struct Case {
        bool explicitly;
        int status;
        int want;
        std::string_view level;
    };
    // A failed write turns status 0 into 1 only when the summary was asked for. A status that is
    // already non-zero is kept, so 2 stays 2 and the run's own result is not hidden.
    const Case cases[] = {
        {true, 0, 1, "level=ERROR"}, {true, 2, 2, "level=ERROR"}, {true, 1, 1, "level=ERROR"},
        {false, 0, 0, "level=WARN"}, {false, 2, 2, "level=WARN"},
    };
    for (const Case& c : cases) {
        // A new capture for each case, so that an ERROR from an earlier one cannot satisfy a later
        // one.
        testing::LogCapture log;
        // A directory where the file should be.
        const SummaryTarget target{.path = dir.path().string(), .explicitly = c.explicitly};
        EXPECT_EQ(deliverSummary(target, "x\n", c.status), c.want);
        const std::string text = log.text();
        EXPECT_NE(text.find(c.level), std::string::npos) << text;
        EXPECT_NE(text.find("summary not written"), std::string::npos) << text;
        EXPECT_NE(text.find(dir.path().string()), std::string::npos) << text;
    }
    // Nothing asked for, nothing written and nothing changed.
    EXPECT_EQ(deliverSummary({}, "x\n", 2), 2);
}

TEST(SummaryFile, ANewFileIsReadableByOthers) {
    TempDir dir;
    const SummaryTarget target{.path = dir.file("new.md")};
    // The umask belongs to the whole process and would otherwise vary with the machine; 022 takes
    // write permission from group and others, which makes 0644 the expected mode.
    const mode_t old = ::umask(022);
    ASSERT_TRUE(appendSummary(target, "x\n"));
    ::umask(old);
    struct stat st {};
    ASSERT_EQ(::stat(target.path.c_str(), &st), 0);
    // The mask drops the file type bits that st_mode also holds.
    EXPECT_EQ(st.st_mode & 0777, 0644u);
}

}  // namespace
}  // namespace pemtic::core
