// The model workflow's records, as the real binary writes them, against the
// published schemas: a fingerprint trained by probing a local replay server
// (with its checkpoint lines), the -json report and the event of a
// verification, and those of the demo (identity test over other prompts,
// anomalies). Mutated copies of a real record must fail, so the schemas are
// known to be strict where it matters.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "core/json/json_read.hpp"
#include "support/corpus.hpp"
#include "support/replay_server.hpp"
#include "support/run_process.hpp"
#include "support/schema_check.hpp"
#include "support/temp_dir.hpp"

using namespace pemtic;
namespace pt = pemtic::testing;
using pt::Documents;
using pt::schemaProblems;

namespace {

std::string corpus(const std::string& model) { return std::string(PEMTIC_CORPUS_DIR) + "/" + model + ".jsonl"; }

pt::ProcessResult run(const std::vector<std::string>& args) {
    pt::ProcessOptions opts;
    opts.env["OPENAI_API_KEY"] = std::nullopt;
    return pt::runProcess(pt::pemticBinary(), args, opts);
}

// Standard output of a model run with -json: two banner lines, the report,
// then the event on the last line (the default sink writes to standard output).
struct RunOutput {
    std::string report;
    std::string event;
};

RunOutput splitOutput(const std::string& out) {
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    RunOutput parts;
    if (lines.size() < 2) return parts;
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) parts.report += lines[i] + "\n";
    parts.event = lines.back();
    return parts;
}

// The first n single-line prompts of a corpus file, one per line.
std::string promptFile(const pt::TempDir& dir, std::size_t n) {
    const std::string path = dir.file("prompts.txt");
    pt::writeCorpusPromptFile(path, n);
    return path;
}

}  // namespace

TEST(RecordSchemas, TrainedFingerprintCheckpointReportAndEvent) {
    pt::TempDir dir;
    pt::ReplayServer gpt(corpus("gpt4_0613"));
    const std::string fp = dir.file("fp.json"), trainLines = dir.file("train.jsonl");
    const auto trained = run({"-provider", "openai_compat", "-endpoint", gpt.endpoint(), "-model", "gpt4",
                              "-promptfile", promptFile(dir, 60), "-analysegenome", "60", "-workers", "8", "-savefp",
                              fp, "-checkpoint", trainLines, "-trainonly"});
    ASSERT_EQ(trained.status, 0) << trained.err;
    const std::string saved = pt::readFile(fp);
    ASSERT_TRUE(saved.find("\"training_params\"") != std::string::npos);
    EXPECT_EQ(schemaProblems("model-fingerprint.schema.json", saved), "");
    EXPECT_EQ(schemaProblems("interaction.schema.json", pt::readFile(trainLines), Documents::OnePerLine), "");

    // A verification's checkpoint lines carry the marks of its run.
    const std::string verifyLines = dir.file("verify.jsonl");
    const auto verified = run({"-loadfp", fp, "-endpoint", gpt.endpoint(), "-workers", "8", "-json", "-siem", "stdout",
                               "-checkpoint", verifyLines});
    ASSERT_EQ(verified.status, 0) << verified.err;
    const auto parts = splitOutput(verified.out);
    ASSERT_TRUE(parts.report.find("\"identity_test\"") != std::string::npos) << verified.out;
    EXPECT_EQ(schemaProblems("model-report.schema.json", parts.report), "");
    EXPECT_EQ(schemaProblems("model-event.schema.json", parts.event), "");
    const std::string lines = pt::readFile(verifyLines);
    ASSERT_TRUE(lines.find("\"phase\":\"verification\"") != std::string::npos);
    EXPECT_EQ(schemaProblems("interaction.schema.json", lines, Documents::OnePerLine), "");
}

TEST(RecordSchemas, DemoReportEventAndFingerprint) {
    pt::TempDir dir;
    const auto r = run({"-demo", "-analysegenome", "0", "-json", "-siem", "stdout", "-savefp", dir.file("demo.json")});
    ASSERT_EQ(r.status, 2) << r.err;
    const auto parts = splitOutput(r.out);
    ASSERT_TRUE(parts.report.find("\"anomalies\": [") != std::string::npos) << r.out;
    ASSERT_TRUE(parts.report.find("\"assumption\"") != std::string::npos) << r.out;
    EXPECT_EQ(schemaProblems("model-report.schema.json", parts.report), "");
    EXPECT_EQ(schemaProblems("model-event.schema.json", parts.event), "");
    EXPECT_EQ(schemaProblems("model-fingerprint.schema.json", pt::readFile(dir.file("demo.json"))), "");
}

// A drifted record must fail: each case changes a real record the way a
// forgetful change to a writer would.
TEST(RecordSchemas, DriftFromTheRealRecordsIsCaught) {
    pt::TempDir dir;
    const auto r = run({"-demo", "-analysegenome", "0", "-json", "-siem", "stdout", "-savefp", dir.file("demo.json")});
    ASSERT_EQ(r.status, 2) << r.err;
    const auto parts = splitOutput(r.out);
    const auto event = core::parseJson(parts.event);
    const auto report = core::parseJson(parts.report);
    const auto fingerprint = core::parseJson(pt::readFile(dir.file("demo.json")));
    ASSERT_TRUE(event && report && fingerprint);

    struct Case {
        const char* what;
        const char* schema;
        const core::Json& record;
        void (*change)(core::Json&);
    };
    const Case cases[] = {
        {"new event member", "model-event.schema.json", *event, [](core::Json& j) { j["severity"] = "high"; }},
        {"event verdict dropped", "model-event.schema.json", *event,
         [](core::Json& j) { j["verification"].erase("is_authentic"); }},
        {"match as text", "model-event.schema.json", *event,
         [](core::Json& j) { j["verification"]["match_pct"] = "48.1"; }},
        {"new model member", "model-event.schema.json", *event, [](core::Json& j) { j["model"]["family"] = "gpt"; }},
        {"p-value without its method", "model-event.schema.json", *event,
         [](core::Json& j) { j["verification"].erase("identity_test_method"); }},
        {"event time with fractions", "model-event.schema.json", *event,
         [](core::Json& j) { j["event_utc"] = "2026-12-14T09:30:00.5Z"; }},
        {"report details member renamed", "model-report.schema.json", *report,
         [](core::Json& j) {
             j["details"]["ngram"] = j["details"]["ngram_match"];
             j["details"].erase("ngram_match");
         }},
        {"report identity test p-value above 1", "model-report.schema.json", *report,
         [](core::Json& j) { j["identity_test"]["p_value"] = 1.5; }},
        {"report verdict basis unknown", "model-report.schema.json", *report,
         [](core::Json& j) { j["verdict_basis"] = "auto"; }},
        {"event verdict basis unknown", "model-event.schema.json", *event,
         [](core::Json& j) { j["verification"]["verdict_basis"] = "p"; }},
        {"fingerprint hash in capitals", "model-fingerprint.schema.json", *fingerprint,
         [](core::Json& j) { j["cryptographic_hash"] = std::string(64, 'A'); }},
        {"fingerprint without sample size", "model-fingerprint.schema.json", *fingerprint,
         [](core::Json& j) { j.erase("sample_size"); }},
        {"training endpoint with a password", "model-fingerprint.schema.json", *fingerprint,
         [](core::Json& j) {
             j["training_params"] = {{"temperature", 0.2},
                                     {"top_p", 1},
                                     {"max_tokens", 1024},
                                     {"endpoint", "http://user:secret@127.0.0.1:9/v1/chat/completions"}};
         }},
    };
    for (const auto& c : cases) {
        core::Json changed = c.record;
        c.change(changed);
        EXPECT_NE(schemaProblems(c.schema, changed.dump()), "") << c.what;
    }
    // The unchanged records pass, so each failure above is the change's.
    EXPECT_EQ(schemaProblems("model-event.schema.json", event->dump()), "");
    EXPECT_EQ(schemaProblems("model-report.schema.json", report->dump()), "");
    EXPECT_EQ(schemaProblems("model-fingerprint.schema.json", fingerprint->dump()), "");
}
