// The progress bar through a real pseudo-terminal: the binary trains by
// probing a local replay server, its standard error a terminal. The bar is
// drawn and kept under the log records, which arrive whole and unchanged;
// through a pipe there is no bar and no escape code at all.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "core/json/json_read.hpp"
#include "support/corpus.hpp"
#include "support/replay_server.hpp"
#include "support/run_process.hpp"
#include "support/temp_dir.hpp"
#include "support/terminal_run.hpp"
#include "support/text_search.hpp"

namespace pt = pemtic::testing;
using pemtic::testing::contains;

namespace {

std::size_t count(const std::string& s, const std::string& part) {
    std::size_t n = 0;
    for (auto at = s.find(part); at != std::string::npos; at = s.find(part, at + part.size())) ++n;
    return n;
}

std::vector<std::string> split(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// 60 single-line prompts of the corpus.
std::string promptFile(const pt::TempDir& dir) {
    const std::string path = dir.file("prompts.txt");
    pt::writeCorpusPromptFile(path, 60);
    return path;
}

const std::string kErase = "\r\x1b[K";

}  // namespace

TEST(ProgressBar, DrawnUnderWholeRecordsInATerminalAbsentInAPipe) {
    pt::TempDir dir;
    pt::ReplayServer server(std::string(PEMTIC_CORPUS_DIR) + "/gpt4_0613.jsonl", {"--latency-ms", "20"});
    const auto args = [&](const std::string& fp) {
        return std::vector<std::string>{
            "-provider",     "openai_compat",  "-endpoint", server.endpoint(), "-model", "gpt4",    "-promptfile",
            promptFile(dir), "-analysegenome", "60",        "-workers",        "4",      "-savefp", dir.file(fp),
            "-trainonly"};
    };

    const auto tty = pt::runInTerminal(pt::pemticBinary(), args("tty.json"), {{"OPENAI_API_KEY", std::nullopt}});
    ASSERT_EQ(tty.status, 0) << tty.output;
    EXPECT_TRUE(contains(tty.output, "probing [--------------------] 0/60")) << tty.output;
    EXPECT_TRUE(contains(tty.output, "probing [####################] 60/60 ")) << tty.output;
    EXPECT_TRUE(contains(tty.output, " left")) << tty.output;

    // Each terminal line: perhaps the bar, erased, then exactly one record.
    std::size_t records = 0, progress = 0;
    for (std::string line : split(tty.output)) {
        if (line.ends_with('\r')) line.pop_back();  // the terminal's own line ending
        const auto erased = line.rfind(kErase);
        const std::string text = erased == std::string::npos ? line : line.substr(erased + kErase.size());
        if (!contains(text, " level=")) continue;
        ++records;
        EXPECT_TRUE(text.starts_with("time=")) << text;
        EXPECT_FALSE(contains(text, "\x1b")) << text;
        EXPECT_FALSE(contains(text, "probing [")) << text;
        if (contains(text, "msg=\"probe progress\"")) ++progress;
    }
    EXPECT_EQ(progress, 10u);  // one per tenth of the run
    // After the run the bar is gone: records written later carry no erasing.
    for (const auto& line : split(tty.output))
        if (contains(line, "msg=\"fingerprint saved\"")) {
            EXPECT_FALSE(contains(line, "\x1b")) << line;
        }

    pt::ProcessOptions plain;
    plain.env["OPENAI_API_KEY"] = std::nullopt;
    const auto piped = pt::runProcess(pt::pemticBinary(), args("pipe.json"), plain);
    ASSERT_EQ(piped.status, 0) << piped.err;
    EXPECT_FALSE(contains(piped.err, "\x1b")) << piped.err;
    EXPECT_FALSE(contains(piped.err, "probing [")) << piped.err;
    EXPECT_EQ(count(piped.err, "msg=\"probe progress\""), 10u);
    std::size_t pipedRecords = 0;
    for (const auto& line : split(piped.err))
        if (contains(line, " level=")) ++pipedRecords;
    EXPECT_EQ(pipedRecords, records);
}
