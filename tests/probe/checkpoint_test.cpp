#include "probe/checkpoint.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "support/log_capture.hpp"
#include "temp_files.hpp"

namespace pemtic::probe {
namespace {

using interactions::AIInteraction;
using pemtic::testing::LogCapture;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::SizeIs;
using ::testing::StartsWith;
using testing::TempDir;

AIInteraction record(const std::string& prompt, const std::string& response, double latency = 0) {
    AIInteraction rec;
    rec.Prompt = prompt;
    rec.Response = response;
    rec.Timestamp = *core::parseRFC3339("2026-03-01T10:00:00.25+02:00");
    rec.Metadata = nlohmann::json{{"source", "api_probe"}};
    rec.LatencyMs = latency;
    return rec;
}

std::string line(const AIInteraction& rec) { return *interactions::encodeInteraction(rec); }

std::vector<std::string> lines(const std::vector<AIInteraction>& recs) {
    std::vector<std::string> out;
    for (const auto& r : recs) out.push_back(line(r));
    return out;
}

TEST(LoadCheckpoint, MissingFileGivesNothingAndLogsNothing) {
    TempDir dir;
    LogCapture logs;
    EXPECT_THAT(loadCheckpoint(dir.file("absent.jsonl")), IsEmpty());
    EXPECT_THAT(loadCheckpoint(dir.path().string()), IsEmpty());  // a directory cannot be read as lines
    EXPECT_THAT(logs.records(), IsEmpty());
}

TEST(LoadCheckpoint, SkipsBlankAndCorruptLinesWithAWarning) {
    TempDir dir;
    const auto a = record("a", "first", 12);
    const auto b = record("b", "second");
    const std::string path = dir.file("cp.jsonl");
    testing::writeFile(path, "  \t" + line(a) + "   \r\n" +  // spaces around valid JSON, CRLF
                                 "\n   \n" +                 // blank lines
                                 "not json\n" +              // not JSON
                                 R"({"prompt": 5})"
                                 "\n" +  // wrong type
                                 R"({"prompt":"c","timestamp":"yesterday"})"
                                 "\n" +
                                 "null\n" +  // decodes to an empty record
                                 line(b));   // no final line feed
    LogCapture logs;
    const auto got = loadCheckpoint(path);
    EXPECT_THAT(lines(got), ElementsAre(line(a), line(AIInteraction{}), line(b)));
    const auto warnings = logs.withMessage("checkpoint: skipping corrupt line");
    ASSERT_THAT(warnings, SizeIs(3));
    for (const auto& w : warnings)
        EXPECT_THAT(w, StartsWith("level=WARN msg=\"checkpoint: skipping corrupt line\" error="));
    EXPECT_THAT(logs.records(), SizeIs(3));
}

TEST(LoadCheckpoint, OverlongLineEndsTheReadingQuietly) {
    TempDir dir;
    const auto a = record("a", "first");
    const auto b = record("b", "second");
    const std::string path = dir.file("cp.jsonl");
    testing::writeFile(path, line(a) + "\n" + std::string(kMaxCheckpointLineBytes + 1, 'x') + "\n" + line(b) + "\n");
    LogCapture logs;
    EXPECT_THAT(lines(loadCheckpoint(path)), ElementsAre(line(a)));
    EXPECT_THAT(logs.records(), IsEmpty());
}

TEST(LoadCheckpoint, LineAtTheLimitIsRead) {
    TempDir dir;
    auto big = record("big", "");
    big.Response = std::string(kMaxCheckpointLineBytes - line(big).size(), 'r');
    ASSERT_EQ(line(big).size(), kMaxCheckpointLineBytes);
    const std::string path = dir.file("cp.jsonl");
    testing::writeFile(path, line(big) + "\n");
    EXPECT_THAT(lines(loadCheckpoint(path)), ElementsAre(line(big)));
}

TEST(RestoreCheckpoint, FillsPositionsByPromptTextAndDropsLeftovers) {
    TempDir dir;
    const std::string path = dir.file("cp.jsonl");
    const auto a1 = record("a", "A1", 7);
    const auto a2 = record("a", "A2");
    const auto a3 = record("a", "A3");
    const auto x = record("x", "X");
    const auto c = record("c", "C", 3);
    testing::writeFile(path, line(a1) + "\n" + line(x) + "\n" + line(a2) + "\n" + line(c) + "\n" + line(a3) + "\n");

    LogCapture logs;
    const auto slots = restoreCheckpoint(path, {"a", "b", "a", "c"});
    EXPECT_EQ(slots.restored, 3);
    EXPECT_THAT(slots.done, ElementsAre(true, false, true, true));
    EXPECT_EQ(line(slots.results[0]), line(a1));
    EXPECT_EQ(line(slots.results[2]), line(a2));
    EXPECT_EQ(line(slots.results[3]), line(c));
    EXPECT_THAT(logs.records(), ElementsAre("level=WARN msg=\"checkpoint entry has no matching prompt slot\" prompt=x",
                                            "level=WARN msg=\"checkpoint entry has no matching prompt slot\" prompt=a",
                                            "level=INFO msg=\"checkpoint resumed\" loaded=3 remaining=1"));
}

TEST(RestoreCheckpoint, NothingRestoredLogsNoResume) {
    TempDir dir;
    LogCapture logs;
    const auto slots = restoreCheckpoint(dir.file("absent.jsonl"), {"a", "b"});
    EXPECT_EQ(slots.restored, 0);
    EXPECT_THAT(slots.done, ElementsAre(false, false));
    EXPECT_THAT(slots.results, SizeIs(2));
    EXPECT_THAT(logs.records(), IsEmpty());
}

TEST(CheckpointWriter, AppendsWholeLinesAndNeverTruncates) {
    TempDir dir;
    const std::string path = dir.file("cp.jsonl");
    testing::writeFile(path, "earlier\n");
    {
        auto w = CheckpointWriter::open(path);
        ASSERT_TRUE(w.has_value()) << w.error().message();
        ASSERT_TRUE(w->appendLine("one").has_value());
        ASSERT_TRUE(w->appendLine("two").has_value());
    }
    auto again = CheckpointWriter::open(path);
    ASSERT_TRUE(again.has_value());
    ASSERT_TRUE(again->appendLine("three").has_value());
    EXPECT_EQ(testing::readFile(path), "earlier\none\ntwo\nthree\n");
}

TEST(CheckpointWriter, CreatesTheFileWithMode0644) {
    TempDir dir;
    const std::string path = dir.file("new.jsonl");
    const mode_t mask = ::umask(022);
    auto w = CheckpointWriter::open(path);
    ::umask(mask);
    ASSERT_TRUE(w.has_value());
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    EXPECT_EQ(st.st_size, 0);
}

TEST(CheckpointWriter, OpenFailureNamesThePath) {
    TempDir dir;
    const std::string missing = dir.file("no/such/dir/cp.jsonl");
    auto w = CheckpointWriter::open(missing);
    ASSERT_FALSE(w.has_value());
    EXPECT_EQ(w.error().message(), "open " + missing + ": no such file or directory");
    auto d = CheckpointWriter::open(dir.path().string());
    ASSERT_FALSE(d.has_value());
    EXPECT_EQ(d.error().message(), "open " + dir.path().string() + ": is a directory");
}

TEST(CheckpointWriter, FragmentLeftByAKilledRunDoesNotSwallowTheNextRecord) {
    TempDir dir;
    const std::string path = dir.file("cp.jsonl");
    const auto a = record("a", "A");
    const auto b = record("b", "B");
    testing::writeFile(path, line(a) + "\n" + R"({"prompt":"half","respo)");
    {
        auto w = CheckpointWriter::open(path);
        ASSERT_TRUE(w.has_value());
        ASSERT_TRUE(w->appendLine(line(b)).has_value());
    }
    LogCapture logs;
    EXPECT_THAT(lines(loadCheckpoint(path)), ElementsAre(line(a), line(b)));
    EXPECT_THAT(logs.withMessage("checkpoint: skipping corrupt line"), SizeIs(1));
}

// A write cut short by the file size limit leaves a fragment; the following
// record must still land on a line of its own.
TEST(CheckpointWriter, FailedWriteDoesNotSwallowTheNextRecord) {
    TempDir dir;
    const std::string path = dir.file("cp.jsonl");
    const auto a = record("a", "A");
    const auto b = record("b", std::string(200, 'b'));
    const auto c = record("c", "C");
    auto w = CheckpointWriter::open(path);
    ASSERT_TRUE(w.has_value());
    ASSERT_TRUE(w->appendLine(line(a)).has_value());

    struct sigaction ignore = {}, previous = {};
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(::sigaction(SIGXFSZ, &ignore, &previous), 0);
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit tight = old;
    tight.rlim_cur = line(a).size() + 1 + 50;  // room for a part of b only
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &tight), 0);
    const auto failed = w->appendLine(line(b));
    ::setrlimit(RLIMIT_FSIZE, &old);
    ::sigaction(SIGXFSZ, &previous, nullptr);

    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error().message(), "write " + path + ": file too large");
    ASSERT_TRUE(w->appendLine(line(c)).has_value());
    EXPECT_EQ(testing::readFile(path), line(a) + "\n" + line(b).substr(0, 50) + "\n" + line(c) + "\n");
}

}  // namespace
}  // namespace pemtic::probe
