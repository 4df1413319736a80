// What the real binary does with the files it is asked to write, and with a
// failure to write them: a planted link never redirects a save, two runs
// saving to one path leave one whole file, and a result that was not
// written is never reported as success.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>

#include "core/json/json_read.hpp"
#include "mcp/fingerprint/fingerprint_file.hpp"
#include "model/engine/fingerprint_file.hpp"
#include "support/local_server.hpp"
#include "support/mcp/stdio_scripts.hpp"
#include "support/run_process.hpp"
#include "support/temp_dir.hpp"
#include "support/text_search.hpp"

namespace {

namespace fs = std::filesystem;
using pemtic::testing::contains;
using pemtic::testing::pemticBinary;
using pemtic::testing::ProcessOptions;
using pemtic::testing::ProcessResult;
using pemtic::testing::readFile;
using pemtic::testing::runProcess;
using pemtic::testing::TempDir;
using pemtic::testing::writeFile;

std::string describe(const ProcessResult& r) {
    return "status " + std::to_string(r.status) + "\n--- stdout\n" + r.out.substr(0, 2000) + "--- stderr\n" +
           r.err.substr(0, 6000);
}

// Lines first..last of a corpus file: interactions for -trainstdin and -verifystdin.
std::string corpusLines(const std::string& model, int first, int last) {
    std::ifstream in(std::string(PEMTIC_CORPUS_DIR) + "/" + model + ".jsonl");
    std::string line, text;
    for (int n = 1; n <= last && std::getline(in, line); ++n)
        if (n >= first) text += line + "\n";
    return text;
}

ProcessResult pemtic(std::vector<std::string> args, const std::string& stdinText = "") {
    ProcessOptions options;
    options.stdinText = stdinText;
    args.insert(args.begin(), {"-timeout", "60"});
    return runProcess(pemticBinary(), args, options);
}

// The same through a shell that first runs setup (a redirection, a limit).
ProcessResult pemticUnder(const std::string& setup, std::vector<std::string> args, const std::string& stdinText = "",
                          const std::string& redirect = "") {
    ProcessOptions options;
    options.stdinText = stdinText;
    args.insert(args.begin(), {"-c", setup + "; exec \"$0\" \"$@\"" + redirect, pemticBinary(), "-timeout", "60"});
    return runProcess("/bin/sh", args, options);
}

const std::string kTraining = corpusLines("gpt4_0613", 1, 60);

class SavedFiles : public ::testing::Test {
protected:
    std::string file(const std::string& name) const { return dir_.file(name); }
    // A model fingerprint trained from the corpus, for the runs that verify.
    std::string fingerprint() {
        const std::string fp = file("trained.json");
        if (!fs::exists(fp)) {
            const auto trained = pemtic({"-trainstdin", "-trainonly", "-modelid", "m", "-savefp", fp}, kTraining);
            EXPECT_EQ(trained.status, 0) << describe(trained);
        }
        return fp;
    }
    std::string mcpServer() { return pemtic::mcp::testing::writeShellServer(dir_); }

    TempDir dir_;
};

TEST_F(SavedFiles, APlantedLinkNeverRedirectsASaveAndARefusedSaveFailsTheRun) {
    struct Case {
        const char* what;
        std::string linkAt;  // relative to the directory; the link points at "victim"
        std::vector<std::string> args;
        bool verifyStdin;
        int status;
        bool victimWritten;
    };
    const std::string server = mcpServer();
    const std::string fp = fingerprint();
    const Case cases[] = {
        {"-mcpsave, link at the old temporary name",
         "server.json.tmp",
         {"-mcpcmd", server, "-mcpsave", file("server.json")},
         false,
         0,
         false},
        {"-mcpsave, link at the target",
         "server.json",
         {"-mcpcmd", server, "-mcpsave", file("server.json")},
         false,
         1,
         false},
        {"-mcpsave -follow-symlinks",
         "server.json",
         {"-mcpcmd", server, "-mcpsave", file("server.json"), "-follow-symlinks"},
         false,
         0,
         true},
        {"-mcpsarif, link at the target",
         "findings.sarif",
         {"-mcpcmd", server, "-mcpsarif", file("findings.sarif")},
         false,
         1,
         false},
        {"-savefp -trainonly, link at the target",
         "fp.json",
         {"-trainstdin", "-trainonly", "-modelid", "m", "-savefp", file("fp.json")},
         false,
         1,
         false},
        {"-savefp while verifying, link at the target",
         "copy.json",
         {"-loadfp", fp, "-savefp", file("copy.json"), "-verifystdin"},
         true,
         1,
         false},
        {"-html of an authentic verification, link at the target",
         "report.html",
         {"-loadfp", fp, "-verifystdin", "-html", file("report.html")},
         true,
         1,
         false},
        {"-html of an MCP server, link at the target",
         "server.html",
         {"-mcpcmd", server, "-html", file("server.html")},
         false,
         1,
         false},
        {"-html -follow-symlinks",
         "server.html",
         {"-mcpcmd", server, "-html", file("server.html"), "-follow-symlinks"},
         false,
         0,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(file("victim"), "precious");
        fs::remove(file(c.linkAt));
        fs::create_symlink(file("victim"), file(c.linkAt));
        const ProcessResult run = pemtic(c.args, c.verifyStdin || c.args[0] == "-trainstdin" ? kTraining : "");
        EXPECT_EQ(run.status, c.status) << describe(run);
        EXPECT_EQ(readFile(file("victim")) != "precious", c.victimWritten) << readFile(file("victim")).substr(0, 200);
        if (c.status == 1) {
            EXPECT_TRUE(contains(run.err, "refuse to write through a symbolic link: " + file(c.linkAt)))
                << describe(run);
        }
        fs::remove(file(c.linkAt));
    }
}

TEST_F(SavedFiles, AFileThatCannotBeWrittenFailsTheRun) {
    writeFile(file("plain"), "a file, not a directory");
    const std::string server = mcpServer();
    const std::string fp = fingerprint();
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string stdinText;
        std::string failure;
    };
    const Case cases[] = {
        {"-mcpsave", {"-mcpcmd", server, "-mcpsave", file("plain/server.json")}, "", "mcp save fingerprint failed"},
        {"-mcpsarif", {"-mcpcmd", server, "-mcpsarif", file("plain/run.sarif")}, "", "mcp sarif failed"},
        {"-savefp with -trainonly",
         {"-trainstdin", "-trainonly", "-modelid", "m", "-savefp", file("plain/fp.json")},
         kTraining,
         "save fingerprint failed"},
        {"-savefp without -trainonly",
         {"-loadfp", fp, "-verifystdin", "-savefp", file("plain/copy.json")},
         kTraining,
         "save fingerprint failed"},
        {"-html of a verification",
         {"-loadfp", fp, "-verifystdin", "-html", file("plain/r.html")},
         kTraining,
         "html report failed"},
        {"-html of an MCP server", {"-mcpcmd", server, "-html", file("plain/r.html")}, "", "html report failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ProcessResult run = pemtic(c.args, c.stdinText);
        EXPECT_EQ(run.status, 1) << describe(run);
        EXPECT_TRUE(contains(run.err, "level=ERROR msg=\"" + c.failure + "\"")) << describe(run);
    }
}

TEST_F(SavedFiles, StandardOutputThatCannotBeWrittenFailsTheRunButNotAVerdict) {
    const std::string fp = fingerprint();
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string stdinText;
        int status;
    };
    const Case cases[] = {
        {"-version", {"-version"}, "", 1},
        {"an authentic verdict as JSON", {"-loadfp", fp, "-verifystdin", "-json"}, kTraining, 1},
        {"a text report", {"-loadfp", fp, "-verifystdin"}, kTraining, 1},
        // Another model's answers: the substitution is reported whatever else failed.
        {"not authentic", {"-loadfp", fp, "-verifystdin", "-json"}, corpusLines("claude-2.1", 1, 60), 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ProcessResult full = pemticUnder("true", c.args, c.stdinText, " > /dev/full");
        EXPECT_EQ(full.status, c.status) << describe(full);
        EXPECT_TRUE(contains(full.err, "msg=\"write standard output failed\"")) << describe(full);
        // The same run with somewhere to write to.
        const ProcessResult fine = pemtic(c.args, c.stdinText);
        EXPECT_EQ(fine.status, c.status == 2 ? 2 : 0) << describe(fine);
    }
}

TEST_F(SavedFiles, TwoRunsSavingToOnePathLeaveOneWholeFingerprint) {
    const std::string target = file("shared.json");
    const std::string other = corpusLines("claude-2.1", 1, 60);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        auto first = std::async(std::launch::async, [&] {
            return pemtic({"-trainstdin", "-trainonly", "-modelid", "first", "-savefp", target}, kTraining);
        });
        auto second = std::async(std::launch::async, [&] {
            return pemtic({"-trainstdin", "-trainonly", "-modelid", "second", "-savefp", target}, other);
        });
        const ProcessResult a = first.get(), b = second.get();
        EXPECT_EQ(a.status, 0) << describe(a);
        EXPECT_EQ(b.status, 0) << describe(b);
        auto loaded = pemtic::engine::LoadFingerprintFromFile(target);
        ASSERT_TRUE(loaded) << loaded.error().message();
        EXPECT_TRUE(loaded->ModelID == "first" || loaded->ModelID == "second") << loaded->ModelID;
        // Nothing else is left in the directory (no temporary file of the run that lost).
        for (const auto& e : fs::directory_iterator(dir_.path())) {
            const std::string name = e.path().filename().string();
            EXPECT_TRUE(name == "shared.json" || name.starts_with("pemtic-answers-")) << name;
        }
    }
}

TEST_F(SavedFiles, AFileWithARepeatedMemberOrDataAfterItIsRefused) {
    // A file edited to add a second value of a member, or a second document,
    // used to be read with the last value, or with the rest ignored.
    const std::string fp = fingerprint();
    const std::string server = mcpServer();
    const std::string baseline = file("baseline.json");
    ASSERT_EQ(pemtic({"-mcpcmd", server, "-mcpsave", baseline}).status, 0);

    const auto tampered = [&](const std::string& from, const std::string& name, bool repeat,
                              const std::string& member) {
        std::string text = readFile(from);
        if (repeat)
            text.insert(text.find('{') + 1, "\"" + member + "\":\"forged\",");
        else
            text += "{\"" + member + "\":\"forged\"}\n";
        const std::string path = file(name);
        writeFile(path, text);
        return path;
    };
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string stdinText;
        std::string want;  // on standard error
    };
    const Case cases[] = {
        {"fingerprint with model_id twice",
         {"-loadfp", tampered(fp, "twice.json", true, "model_id"), "-verifystdin"},
         corpusLines("gpt4_0613", 61, 90),
         "duplicate member \\\"model_id\\\""},
        {"fingerprint with a second document",
         {"-loadfp", tampered(fp, "second.json", false, "model_id"), "-verifystdin"},
         corpusLines("gpt4_0613", 61, 90),
         "data after the JSON value at byte "},
        {"baseline with server_url twice",
         {"-mcpcmd", server, "-mcpload", tampered(baseline, "twice-mcp.json", true, "server_url"), "-mcpverify"},
         "",
         "duplicate member \\\"server_url\\\""},
        {"baseline with a second document",
         {"-mcpcmd", server, "-mcpload", tampered(baseline, "second-mcp.json", false, "server_url"), "-mcpverify"},
         "",
         "data after the JSON value at byte "},
    };
    for (const auto& c : cases) {
        const auto r = pemtic(c.args, c.stdinText);
        EXPECT_EQ(r.status, 1) << c.what << "\n" << describe(r);
        EXPECT_TRUE(contains(r.err, c.want)) << c.what << "\n" << describe(r);
    }
}

}  // namespace
