// -identify end to end: the real binary, fingerprints trained by it from the
// corpus, answers on standard input, libraries with and without the model
// that answered, stray files, other versions, an empty directory, and a
// fleet run.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "core/json/json_read.hpp"
#include "support/replay_server.hpp"
#include "support/run_process.hpp"
#include "support/schema_check.hpp"
#include "support/temp_dir.hpp"
#include "support/text_search.hpp"

using namespace pemtic;
namespace pt = pemtic::testing;
namespace fs = std::filesystem;
using pemtic::testing::contains;
using pt::ProcessResult;

namespace {

// The tests below count on exactly three entries, in expected numbers such as searched and in log
// texts. Adding a model here means changing those as well.
const char* const kLibraryModels[] = {"gpt4_0613", "claude-2.1", "Meta-Llama-3-8B-Instruct"};

std::string corpusFile(const std::string& model) { return std::string(PEMTIC_CORPUS_DIR) + "/" + model + ".jsonl"; }

// Corpus lines 1..last (1-based) whose number is `rest` modulo `every`, as
// JSON lines. The corpus holds several kinds of prompts in blocks, so the
// training lines (odd) and the fresh ones (every fourth) are drawn across the
// same stretch: prompts of one source, as the two-sample test assumes.
std::string corpusLines(const std::string& model, int last, int every, int rest) {
    // A file that cannot be opened gives an empty text, not an error; the run fed with it then has
    // to fail.
    std::ifstream in(corpusFile(model));
    std::string line, text;
    for (int n = 1; n <= last && std::getline(in, line); ++n)
        if (n % every == rest) text += line + "\n";
    return text;
}

std::string trainingAnswers(const std::string& model) { return corpusLines(model, 240, 2, 1); }
std::string freshAnswers(const std::string& model) { return corpusLines(model, 240, 4, 0); }

// The answers to train on or to verify go in through standard input; runs that need none leave it
// empty.
ProcessResult run(const std::vector<std::string>& args, const std::string& stdinText = "") {
    pt::ProcessOptions opts;
    opts.stdinText = stdinText;
    opts.env["OPENAI_API_KEY"] = std::nullopt;
    return pt::runProcess(pt::pemticBinary(), args, opts);
}

// Takes the first JSON value because the event of -siem stdout may follow the report in the same
// output. On a parse error the failure is recorded and an empty value returned, as ASSERT is not
// possible in a function with a result.
core::Json report(const ProcessResult& r) {
    auto json = core::parseFirstJsonValue(r.out);
    EXPECT_TRUE(json) << r.out << r.err;
    return json ? *json : core::Json();
}

// The last line of standard output: the event of an explicit -siem stdout.
std::string eventLine(const ProcessResult& r) { return r.out.substr(r.out.rfind('\n', r.out.size() - 2) + 1); }

// The fingerprints are shared by all tests here, so a test may read the library but must not
// change it. Tests that need other contents build a directory of their own under the same
// temporary root.
class Identify : public ::testing::Test {
protected:
    // One library for the whole suite: training is the slow part.
    static void SetUpTestSuite() {
        // Must come first: library, fingerprint and path all go through this pointer, which is
        // null until now.
        dir_ = std::make_unique<pt::TempDir>();
        fs::create_directory(library());
        for (const char* model : kLibraryModels) {
            // The corpus name serves as model ID and as file name, which lets the tests compare
            // both fields of a candidate with the name of the model that answered.
            auto r = run({"-trainstdin", "-trainonly", "-modelid", model, "-savefp", library() + "/" + model + ".json"},
                         trainingAnswers(model));
            ASSERT_EQ(r.status, 0) << r.err;
        }
    }
    static void TearDownTestSuite() { dir_.reset(); }

    static std::string library() { return dir_->file("library"); }
    static std::string fingerprint(const std::string& model) { return library() + "/" + model + ".json"; }
    static std::string path(const std::string& name) { return dir_->file(name); }

    // A directory holding copies of some library files, by relative path.
    static std::string directoryWith(const std::string& name,
                                     const std::vector<std::pair<std::string, std::string>>& files) {
        const std::string dir = path(name);
        fs::create_directories(dir);
        // The target name may hold folders: for a/b/claude-2.1.json the folder a/b is made first,
        // since copy_file creates none. Copies leave the shared library as it is.
        for (const auto& [model, as] : files) {
            fs::create_directories(fs::path(dir / fs::path(as)).parent_path());
            fs::copy_file(fingerprint(model), dir + "/" + as, fs::copy_options::overwrite_existing);
        }
        return dir;
    }

    // A pointer rather than an object, so that the directory comes into being with the suite and
    // goes with it, not at program start and exit.
    static std::unique_ptr<pt::TempDir> dir_;
};

std::unique_ptr<pt::TempDir> Identify::dir_;

}  // namespace

// The answers' model is named first whenever its fingerprint is in the
// directory, and the exit status is the verdict's with -identify or without.
TEST_F(Identify, TheModelThatAnsweredIsNamed) {
    struct Case {
        const char* answered;
        int status;  // gpt4_0613's fingerprint is the one verified
    };
    // The verified fingerprint stays gpt4_0613 while the answering model changes, so the first two
    // cases must end in status 2 and the last in 0.
    const Case cases[] = {{"claude-2.1", 2}, {"Meta-Llama-3-8B-Instruct", 2}, {"gpt4_0613", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answered);
        const std::string answers = freshAnswers(c.answered);
        // The same verification without -identify is the baseline: both runs must end with the
        // same status, which shows that identification adds to the report without touching the
        // verdict.
        auto plain = run({"-loadfp", fingerprint("gpt4_0613"), "-verifystdin", "-json"}, answers);
        // The event sink is asked for by name here because eventLine takes the last line of this
        // output for the event.
        auto r = run(
            {"-loadfp", fingerprint("gpt4_0613"), "-verifystdin", "-identify", library(), "-json", "-siem", "stdout"},
            answers);
        EXPECT_EQ(plain.status, c.status) << plain.err;
        EXPECT_EQ(r.status, c.status) << r.err;
        const auto rep = report(r);
        EXPECT_EQ(pt::schemaProblems("model-report.schema.json", rep.dump()), "");
        EXPECT_EQ(pt::schemaProblems("model-event.schema.json", eventLine(r)), "");
        const auto& id = rep["identification"];
        EXPECT_EQ(id["searched"], 3);
        EXPECT_TRUE(id["not_comparable"].empty());
        // Has to stop the case if it fails, as the indexes 0 to 2 are used right below.
        ASSERT_EQ(id["candidates"].size(), 3u) << id.dump();
        const auto& first = id["candidates"][0];
        EXPECT_EQ(first["model_id"], c.answered) << id.dump();
        EXPECT_EQ(first["file"], std::string(c.answered) + ".json");
        EXPECT_EQ(first["matches"], true) << id.dump();
        EXPECT_EQ(first["method"], "two-sample");
        // The right model must not just rank first; the other two must be rejected as well, or a
        // test that accepts everything would pass.
        for (std::size_t i = 1; i < 3; ++i) EXPECT_EQ(id["candidates"][i]["matches"], false) << id.dump();
        const auto event = core::parseJson(eventLine(r));
        ASSERT_TRUE(event);
        EXPECT_EQ((*event)["verification"]["closest_model_id"], c.answered);
        // Report and event must carry the same p-value, compared here as numbers and not as
        // rounded text.
        EXPECT_EQ((*event)["verification"]["closest_model_p"], first["p_value"]);
    }
    // The same search without -json, to check the wording for human readers.
    auto text =
        run({"-loadfp", fingerprint("gpt4_0613"), "-verifystdin", "-identify", library()}, freshAnswers("claude-2.1"));
    EXPECT_TRUE(contains(text.out,
                         "\nIdentification (3 known fingerprints compared):\n  answers look like: claude-2.1 "
                         "(p = "))
        << text.out;
    EXPECT_TRUE(contains(text.out, ", next ")) << text.out;
    EXPECT_TRUE(contains(
        text.err, "msg=\"identify: fingerprints read\" dir=" + library() + " comparable=3 not_comparable=0 skipped=0"))
        << text.err;
}

TEST_F(Identify, WithoutTheModelThatAnsweredNoneMatches) {
    // The library without claude-2.1, the model that answers below, so the correct result is that
    // nobody matches.
    const std::string dir = directoryWith(
        "two", {{"gpt4_0613", "gpt4_0613.json"}, {"Meta-Llama-3-8B-Instruct", "Meta-Llama-3-8B-Instruct.json"}});
    auto r = run({"-loadfp", fingerprint("gpt4_0613"), "-verifystdin", "-identify", dir}, freshAnswers("claude-2.1"));
    // Status 2 comes from the verified gpt4_0613 fingerprint, not from the failed search.
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_TRUE(contains(r.out, "\n  none of 2 known fingerprints matches; closest: ")) << r.out;
    auto json = run({"-loadfp", fingerprint("gpt4_0613"), "-verifystdin", "-identify", dir, "-json"},
                    freshAnswers("claude-2.1"));
    const auto rep = report(json);
    const auto& id = rep["identification"];
    EXPECT_EQ(id["searched"], 2);
    ASSERT_EQ(id["candidates"].size(), 2u);
    // Both candidates are still listed and ranked, and it is the matches field that says neither
    // is the one.
    for (const auto& c : id["candidates"]) EXPECT_EQ(c["matches"], false) << id.dump();
}

// Files below the directory are all looked at; what is no model fingerprint
// is skipped, and fingerprints that cannot be compared are listed with why.
TEST_F(Identify, StrayFilesOtherVersionsAndOtherPromptsAreSetApart) {
    // Two of the copies lie in subfolders, so the search has to go down the tree, and the reported
    // file must be the path relative to the directory.
    const std::string dir = directoryWith("mixed", {{"gpt4_0613", "a/gpt4_0613.json"},
                                                    {"claude-2.1", "a/b/claude-2.1.json"},
                                                    {"Meta-Llama-3-8B-Instruct", "llama.json"}});
    // One file that does not parse and one that parses but is no fingerprint. Both count as
    // skipped in the log, but just the first is named there.
    pt::writeFile(dir + "/notes.json", "not json at all\n");
    pt::writeFile(dir + "/settings.json", "{\"server\": {\"name\": \"files\"}, \"tools\": []}\n");
    pt::writeFile(dir + "/readme.txt", "not looked at\n");
    // Builds the text of a variant from a library fingerprint: parses it, sets a new ID, applies
    // the given change and returns the result. The library file itself is not written to.
    auto edited = [&](const std::string& model, const std::string& id, auto change) {
        auto json = core::parseJson(pt::readFile(fingerprint(model)));
        EXPECT_TRUE(json);
        (*json)["model_id"] = id;
        change(*json);
        return json->dump(2) + "\n";
    };
    pt::writeFile(dir + "/future.json",
                  edited("claude-2.1", "claude-next", [](core::Json& j) { j["schema_version"] = "2.0"; }));
    pt::writeFile(dir + "/old.json",
                  edited("claude-2.1", "claude-old", [](core::Json& j) { j.erase("answer_features"); }));
    // A fingerprint trained on prompts in another language.
    {
        // The answers remain those of claude-2.1 and just the prompts are replaced. If prompts
        // were not compared, this fingerprint would be a strong match, so it has to be set apart
        // by its prompts alone.
        std::istringstream lines(trainingAnswers("claude-2.1"));
        std::string german;
        int n = 0;
        // The running number makes each prompt different, so the records do not merge into one
        // question.
        for (std::string line; std::getline(lines, line);) {
            auto rec = core::parseJson(line);
            ASSERT_TRUE(rec);
            (*rec)["prompt"] = "Bitte beantworte ausführlich und höflich die Frage Nummer " + std::to_string(++n);
            german += rec->dump() + "\n";
        }
        auto r =
            run({"-trainstdin", "-trainonly", "-modelid", "claude-deutsch", "-savefp", dir + "/deutsch.json"}, german);
        ASSERT_EQ(r.status, 0) << r.err;
    }

    auto r = run({"-loadfp", fingerprint("gpt4_0613"), "-verifystdin", "-identify", dir, "-json"},
                 freshAnswers("claude-2.1"));
    EXPECT_EQ(r.status, 2) << r.err;
    const auto rep = report(r);
    EXPECT_EQ(pt::schemaProblems("model-report.schema.json", rep.dump()), "");
    const auto& id = rep["identification"];
    // The three untouched copies. The variants from claude-2.1 do not take part, though their
    // answers come from the very model that answered.
    EXPECT_EQ(id["searched"], 3);
    EXPECT_EQ(id["candidates"][0]["model_id"], "claude-2.1") << id.dump();
    EXPECT_EQ(id["candidates"][0]["file"], "a/b/claude-2.1.json");
    // Sorted by file name so that the checks do not depend on the order of the list. Model ID and
    // reason are joined into one text to be checked together.
    std::map<std::string, std::string> notComparable;
    for (const auto& c : id["not_comparable"])
        notComparable[c["file"].get<std::string>()] =
            c["model_id"].get<std::string>() + ": " + c["reason"].get<std::string>();
    ASSERT_EQ(notComparable.size(), 3u) << id.dump();
    EXPECT_TRUE(
        contains(notComparable["future.json"], "claude-next: fingerprint schema version 2.0, this build reads 1.0"))
        << notComparable["future.json"];
    EXPECT_TRUE(contains(notComparable["old.json"], "claude-old: the fingerprint has no per-answer features"))
        << notComparable["old.json"];
    EXPECT_TRUE(contains(notComparable["old.json"], "retrain")) << notComparable["old.json"];
    EXPECT_TRUE(contains(notComparable["deutsch.json"],
                         "claude-deutsch: its stored prompts hold 0 % of the words of "
                         "the answers' prompts"))
        << notComparable["deutsch.json"];
    EXPECT_TRUE(contains(r.err, "msg=\"identify: file skipped\" file=notes.json")) << r.err;
    EXPECT_FALSE(contains(r.err, "settings.json")) << r.err;  // JSON, but no model fingerprint: a debug note only
    // These numbers are taken when the files are read, before the prompts are compared: the German
    // fingerprint still counts among the 4 comparable ones, and it is the third entry of
    // not_comparable in the report. 4, 2 and 2 add up to the eight *.json files.
    EXPECT_TRUE(contains(r.err, "comparable=4 not_comparable=2 skipped=2")) << r.err;

    auto text =
        run({"-loadfp", fingerprint("gpt4_0613"), "-verifystdin", "-identify", dir}, freshAnswers("claude-2.1"));
    EXPECT_TRUE(
        contains(text.out, "  Not comparable:\n    - future.json (claude-next): fingerprint schema version 2.0"))
        << text.out;
}

// An unusable directory ends the run with status 1 before any model is asked.
TEST_F(Identify, UnusableDirectoryFailsBeforeAnyCall) {
    const std::string empty = path("empty");
    fs::create_directory(empty);
    const std::string onlyOld = path("only-old");
    fs::create_directory(onlyOld);
    {
        // A real fingerprint that lacks just the features, so the directory is not empty and still
        // offers nothing to compare with.
        auto json = core::parseJson(pt::readFile(fingerprint("claude-2.1")));
        ASSERT_TRUE(json);
        json->erase("answer_features");
        pt::writeFile(onlyOld + "/old.json", json->dump(2) + "\n");
    }
    const std::string asked = path("asked.jsonl");
    // A working server that logs to a file: a call made too early would succeed and leave a trace
    // instead of failing unseen.
    pt::ReplayServer server(corpusFile("gpt4_0613"), {"--log", asked});
    struct Case {
        std::string dir;
        std::string error;
    };
    // The counts in the messages tell an empty directory from one holding a fingerprint that
    // cannot be compared; the third case does not exist at all.
    const Case cases[] = {
        {empty, "holds no model fingerprint with answer features (0 *.json files"},
        {onlyOld, "holds no model fingerprint with answer features (1 *.json files, 1 model fingerprints that cannot"},
        {path("nowhere"), "open " + path("nowhere")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dir);
        auto r = run({"-loadfp", fingerprint("gpt4_0613"), "-provider", "openai_compat", "-endpoint", server.endpoint(),
                      "-identify", c.dir});
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_TRUE(contains(r.err, "msg=\"identify directory unusable\" dir=" + c.dir)) << r.err;
        EXPECT_TRUE(contains(r.err, c.error)) << r.err;
        // This message belongs to the step that prepares the questions; its absence shows that the
        // run stopped before that.
        EXPECT_FALSE(contains(r.err, "using training prompts")) << r.err;
        // Rules out both verdicts at once, as NOT AUTHENTIC contains the same word.
        EXPECT_EQ(r.out.find("AUTHENTIC"), std::string::npos);

        // The fleet itself is usable here and just the -identify directory is not, yet no
        // fingerprint may be started.
        auto fleet = run({"-fleet", library(), "-identify", c.dir});
        EXPECT_EQ(fleet.status, 1) << fleet.err;
        EXPECT_TRUE(contains(fleet.err, "msg=\"identify directory unusable\"")) << fleet.err;
        EXPECT_FALSE(contains(fleet.err, "fleet: verifying")) << fleet.err;
    }
    // No file and an empty file both mean that nobody asked. Existence is tested first because
    // file_size throws on a missing path. The check follows the loop and so covers all cases
    // together.
    EXPECT_FALSE(fs::exists(asked) && fs::file_size(asked) > 0) << pt::readFile(asked);
}

TEST_F(Identify, UsageErrors) {
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    // Two of the expected texts run to the end of the line and the last one is just its beginning,
    // which is why they are compared with starts_with. The file x.json is never created, as the
    // arguments must be refused before it matters.
    const Case cases[] = {
        {{"-trainstdin", "-trainonly", "-savefp", path("x.json"), "-identify", library()},
         "pemtic: -identify cannot be used with -trainonly: it compares the answers of a verification (see pemtic "
         "-h)\n"},
        {{"-loadfp", fingerprint("gpt4_0613"), "-verifystdin", "-identify", ""},
         "pemtic: -identify needs a directory (see pemtic -h)\n"},
        {{"-mcpload", path("x.json"), "-identify", library()}, "pemtic: -identify cannot be used with -mcpload"},
    };
    for (const Case& c : cases) {
        auto r = run(c.args);
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_TRUE(r.err.starts_with(c.err)) << r.err;
        // Usage errors go to standard error alone, so a program reading standard output gets
        // nothing it could take for a report.
        EXPECT_EQ(r.out, "");
    }
}
