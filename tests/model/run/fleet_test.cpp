// The fleet run end to end: fingerprints trained by the real binary against
// local replay servers, then one -fleet run over their directory, with one
// endpoint now serving another model, and in a further case one endpoint gone
// and one file that is no fingerprint.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <set>
#include <sstream>

#include "core/json/json_read.hpp"
#include "core/text/format.hpp"
#include "model/run/fleet.hpp"
#include "support/corpus.hpp"
#include "support/replay_server.hpp"
#include "support/run_process.hpp"
#include "support/schema_check.hpp"
#include "support/temp_dir.hpp"
#include "support/text_search.hpp"

using namespace pemtic;
namespace pt = pemtic::testing;
using model::FleetRow;
using model::FleetVerdict;
using pemtic::testing::contains;
using pt::ReplayServer;

namespace {

std::string corpus(const std::string& model) { return std::string(PEMTIC_CORPUS_DIR) + "/" + model + ".jsonl"; }

// Splits on newlines. A newline at the end of the text adds no empty last entry, and a last line
// without one is still returned.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// Starts the real binary. The environment entry for the API key holds no value, so that the
// outcome does not hang on a key set in the shell that runs the tests.
pt::ProcessResult run(const std::vector<std::string>& args) {
    pt::ProcessOptions opts;
    opts.env["OPENAI_API_KEY"] = std::nullopt;
    return pt::runProcess(pt::pemticBinary(), args, opts);
}

// The summary line of one fingerprint file.
std::string rowOf(const std::string& out, const std::string& file) {
    // The space after the name is part of the match: it picks the table row and passes over the
    // -identify lines, which put a colon after the file name. The first match wins.
    for (const auto& line : lines(out))
        if (line.starts_with(file + " ")) return line;
    // An absent row yields an empty string, on which the contains checks fail and the check for
    // readme.txt succeeds.
    return "";
}

// The events on standard output (the default sink writes one JSON line each),
// by model ID.
std::map<std::string, core::Json> eventsByModel(const std::string& out) {
    // Keyed by model ID, so two events with the same ID would collapse into one entry. Tests that
    // count events therefore need distinct IDs; a file that yields no model ID ends up under the
    // empty key.
    std::map<std::string, core::Json> events;
    for (const auto& line : lines(out)) {
        // Headline, table and identification lines share this stream, and the opening brace is
        // what tells an event from them. The checks inside are EXPECTs because gtest's ASSERT
        // macros cannot be used in a function that returns a value.
        if (!line.starts_with("{")) continue;
        EXPECT_EQ(pt::schemaProblems("model-event.schema.json", line), "") << line;
        auto event = core::parseJson(line);
        EXPECT_TRUE(event) << line;
        if (event) events[(*event)["model"]["id"].get<std::string>()] = *event;
    }
    return events;
}

// The most fingerprints being probed at once, from the log records.
std::size_t mostAtOnce(const std::string& err) {
    // Names whose verification has begun but not ended. Verifying a, verifying b, verified a,
    // verifying c gives sizes 1, 2, 1, 2, hence a result of 2.
    std::set<std::string> open;
    std::size_t most = 0;
    for (const auto& line : lines(err)) {
        const auto at = line.find(" fingerprint=");
        if (at == std::string::npos) continue;
        // 13 is the length of the searched text, one space, eleven letters and the equals sign, so
        // start points at the first character of the name.
        const auto start = at + 13;
        // If the name ends the line, find returns npos; the length is then huge and substr cuts it
        // at the end of the line.
        const std::string name = line.substr(start, line.find(' ', start) - start);
        // One record opens a name and either of two closes it. A probe that fails must be closed
        // as well, or it would count as running until the end and push the maximum up.
        if (contains(line, "msg=\"fleet: verifying\""))
            open.insert(name);
        else if (contains(line, "msg=\"fleet: verified\"") || contains(line, "msg=\"fleet: fingerprint not checked\""))
            open.erase(name);
        most = std::max(most, open.size());
    }
    return most;
}

// Each test gets a fresh fixture and with it its own directory, so fingerprints do not carry over
// from one test to the next. The prompt file lies beside the fleet directory, not in it.
class Fleet : public ::testing::Test {
protected:
    void SetUp() override { std::filesystem::create_directory(fleetDir()); }

    [[nodiscard]] std::string fleetDir() const { return dir_.file("fleet"); }

    // Trains a fingerprint of the model the server answers as, into the fleet directory.
    pt::ProcessResult train(const std::string& endpoint, const std::string& model, const std::string& file) {
        // The 60 matches the number of prompts that promptFile writes. The value of -model is the
        // ID that later shows up in the events, and -trainonly makes this a training run without a
        // verification.
        return run({"-provider", "openai_compat", "-endpoint", endpoint, "-model", model, "-promptfile", promptFile(),
                    "-analysegenome", "60", "-workers", "8", "-savefp", fleetDir() + "/" + file, "-trainonly"});
    }

    // 60 single-line prompts of the corpus, one per line.
    std::string promptFile() {
        const std::string path = dir_.file("prompts.txt");
        // Written at the first training and reused by later ones in the same test, so their
        // fingerprints rest on the same prompts and can be compared by -identify.
        if (!std::filesystem::exists(path)) pt::writeCorpusPromptFile(path, 60);
        return path;
    }

    pt::TempDir dir_;
};

}  // namespace

// Two fingerprints meet the model they were trained on and the third meets a stranger. One fleet
// run is then checked through its exit status, table, events, log, identification and HTML page,
// which have to agree with each other.
TEST_F(Fleet, ThreeFingerprintsOneEndpointNowServesAnotherModel) {
    ReplayServer gpt(corpus("gpt4_0613"));
    ReplayServer llama(corpus("Meta-Llama-3-70B-Instruct"));
    // Held by pointer because this server has to stop in the middle of the test, while the other
    // two live until its end.
    auto mistral = std::make_unique<ReplayServer>(corpus("Mistral-7B-Instruct-v0.2"));
    // The pointers give the three tuples one type, which the braced list needs. The second element
    // is a label chosen here, not the corpus name, and it is the key used for the events below.
    for (const auto& [server, model, file] :
         {std::tuple{&gpt, "gpt4", "a-gpt4.json"}, std::tuple{&llama, "llama3-70b", "b-llama.json"},
          std::tuple{mistral.get(), "mistral-7b", "c-mistral.json"}}) {
        const auto trained = train(server->endpoint(), model, file);
        ASSERT_EQ(trained.status, 0) << trained.err;
        // The fleet run below gets no -endpoint, so the address stored at training is what leads
        // it to each server.
        const auto fp = core::parseJson(pt::readFile(fleetDir() + "/" + file));
        ASSERT_TRUE(fp);
        EXPECT_EQ((*fp)["training_params"]["endpoint"], server->endpoint());
    }
    // The third endpoint is taken over by another model on the same port.
    const int port = mistral->port();
    mistral.reset();
    ReplayServer substitute(corpus("claude-2.1"), {"--port", std::to_string(port)});

    // The fleet's own fingerprints are the known models to name.
    const std::string page = fleetDir() + "/fleet.html";
    const auto r =
        run({"-fleet", fleetDir(), "-fleet.parallel", "2", "-workers", "4", "-identify", fleetDir(), "-html", page});
    // Marks where the table starts, for the printout; a run that ended before the summary stops
    // the test here with its output shown.
    const auto summary = r.out.find("Fleet verification:");
    ASSERT_NE(summary, std::string::npos) << r.out << r.err;
    std::cout << "--- fleet summary\n" << r.out.substr(summary) << std::flush;
    // Two authentic rows do not soften the result: one NotAuthentic row is enough for status 2.
    EXPECT_EQ(r.status, 2) << r.err;
    // The summary opens with the run's headline (the events on standard output come first): its worst verdict with the
    // count.
    EXPECT_TRUE(contains(
        r.out, "\nNOT AUTHENTIC: 1 of 3 fingerprints not authentic (fleet " + fleetDir() + ")\nFleet verification: "))
        << r.out;
    EXPECT_TRUE(contains(r.out, "Fleet verification: 3 fingerprints, 2 authentic, 1 not authentic, 0 not checked\n"));
    // The newline in front ties the column header to the start of a line.
    EXPECT_TRUE(contains(r.out, "\nFINGERPRINT     MODEL       ENDPOINT "));
    EXPECT_TRUE(contains(rowOf(r.out, "a-gpt4.json"), " AUTHENTIC ")) << r.out;
    EXPECT_TRUE(contains(rowOf(r.out, "b-llama.json"), " AUTHENTIC ")) << r.out;
    EXPECT_TRUE(contains(rowOf(r.out, "c-mistral.json"), " NOT AUTHENTIC ")) << r.out;
    // The substitute took over the port, so its address is also the one stored in the fingerprint,
    // and the row has to show it.
    EXPECT_TRUE(contains(rowOf(r.out, "c-mistral.json"), substitute.endpoint())) << r.out;
    EXPECT_TRUE(contains(r.out, "  VERDICT        BASIS  MATCH ")) << r.out;
    for (const char* file : {"a-gpt4.json", "b-llama.json", "c-mistral.json"})
        EXPECT_TRUE(contains(rowOf(r.out, file), "  test   ")) << r.out;  // the identity test decided

    const auto events = eventsByModel(r.out);
    // Later lookups use at, which throws on a missing model, so the count is settled first.
    ASSERT_EQ(events.size(), 3u) << r.out;
    EXPECT_EQ(events.at("gpt4")["verification"]["is_authentic"], true);
    EXPECT_EQ(events.at("llama3-70b")["verification"]["is_authentic"], true);
    EXPECT_EQ(events.at("mistral-7b")["verification"]["is_authentic"], false);
    for (const auto& [model, event] : events) {
        ASSERT_TRUE(event["verification"].contains("identity_test_p")) << model;
        // Same format as the table: 0.000412345 becomes 0.0004123. The two blanks on either side
        // in the check below make it match a whole column, not digits inside a longer number.
        const std::string p = core::strformat("%.4g", event["verification"]["identity_test_p"].get<double>());
        EXPECT_TRUE(contains(rowOf(r.out, model == "gpt4"         ? "a-gpt4.json"
                                          : model == "llama3-70b" ? "b-llama.json"
                                                                  : "c-mistral.json"),
                             "  " + p + "  "))
            << model << " p=" << p << "\n"
            << r.out;
    }
    // Three fingerprints with -fleet.parallel 2 must reach two at once and not go beyond. Equality
    // checks both, so a run that works one by one fails as well.
    EXPECT_EQ(mostAtOnce(r.err), 2u) << r.err;
    // Two probes' records interleave: each says whose it is, and the answers
    // themselves are debug records.
    std::size_t progress = 0;
    for (const auto& line : lines(r.err)) {
        EXPECT_FALSE(contains(line, "msg=\"probe answer\"")) << line;
        EXPECT_FALSE(contains(line, "interrupt handling unavailable")) << line;
        if (!contains(line, "msg=\"probe progress\"")) continue;
        ++progress;
        EXPECT_TRUE(contains(line, " fingerprint=")) << line;
    }
    // A floor, not an exact count: how many progress records a probe writes is left open, but a
    // log without them would let the loop above pass without testing anything.
    EXPECT_GE(progress, 3u) << r.err;

    // Each answered as itself but the third, whose substitute is none of the three.
    EXPECT_TRUE(contains(r.out, "\nClosest known models (-identify):\na-gpt4.json: answers look like: gpt4 (p = 1)"))
        << r.out;
    EXPECT_TRUE(contains(r.out, "\nb-llama.json: answers look like: llama3-70b (p = 1)")) << r.out;
    EXPECT_TRUE(contains(r.out, "\nc-mistral.json: none of 3 known fingerprints matches; closest: ")) << r.out;
    EXPECT_EQ(events.at("gpt4")["verification"]["closest_model_id"], "gpt4");
    EXPECT_EQ(events.at("gpt4")["verification"]["closest_model_p"], 1);
    // The closest model is reported even when none matches, so a reader of the event must look at
    // the p-value too. Here it has to stay at or below 0.01.
    EXPECT_LE(events.at("mistral-7b")["verification"]["closest_model_p"].get<double>(), 0.01);

    // The page: the same headline, one traffic light per fingerprint.
    const std::string html = pt::readFile(page);
    EXPECT_TRUE(contains(html,
                         "v-not_authentic\">NOT AUTHENTIC</span><span class=\"reason\">1 of 3 fingerprints "
                         "not authentic</span>"))
        << html;
    // Counts non-overlapping places where this fill is directly followed by a stroke attribute;
    // the same colour used elsewhere, as in a style rule, is not counted.
    const auto lights = [&](std::string_view colour) {
        const std::string fill = "fill=\"" + std::string(colour) + "\" stroke";
        std::size_t n = 0;
        for (auto at = html.find(fill); at != std::string::npos; at = html.find(fill, at + 1)) ++n;
        return n;
    };
    // Two lights in the first colour and one in the second mirror the two authentic rows and the
    // one that is not.
    EXPECT_EQ(lights("#2e7d32"), 2u);
    EXPECT_EQ(lights("#c62828"), 1u);
    EXPECT_TRUE(contains(html, substitute.endpoint())) << html;
}

// The directory ends up with four *.json files: a good fingerprint, one whose server is gone, one
// that is not JSON and one without answer features. The two failures must leave the other two
// verdicts untouched.
TEST_F(Fleet, UnreachableEndpointAndStrayFileCostOnlyTheirOwnRows) {
    ReplayServer gpt(corpus("gpt4_0613"));
    ASSERT_EQ(train(gpt.endpoint(), "gpt4", "a-gpt4.json").status, 0);
    {
        // The inner scope ends this server before the fleet run starts, which is what makes its
        // endpoint unreachable.
        ReplayServer gone(corpus("claude-2.1"));
        // Credentials in the URL never reach the fingerprint.
        std::string withPassword = gone.endpoint();
        // Places user and password right after the two slashes, where a URL carries them. The
        // address without them is kept in the server object for comparison.
        withPassword.insert(withPassword.find("//") + 2, "user:s3cret@");
        const auto trained = train(withPassword, "claude", "b-gone.json");
        ASSERT_EQ(trained.status, 0) << trained.err;
        EXPECT_TRUE(contains(trained.err,
                             "msg=\"training endpoint stored without its credentials\" endpoint=" + gone.endpoint()))
            << trained.err;
        // Log and saved file are both searched, since the password could get out through either.
        EXPECT_FALSE(contains(trained.err, "s3cret"));
        const std::string saved = pt::readFile(fleetDir() + "/b-gone.json");
        EXPECT_FALSE(contains(saved, "s3cret"));
        EXPECT_TRUE(contains(saved, "\"endpoint\": \"" + gone.endpoint() + "\""));
    }
    // The .json ending alone makes this a fleet file with a row of its own, while readme.txt gets
    // no row and is missing from the total of 4.
    pt::writeFile(fleetDir() + "/c-notes.json", "not a fingerprint\n");
    pt::writeFile(fleetDir() + "/readme.txt", "not even looked at\n");
    // The gpt4 fingerprint as an earlier version wrote it, without answer features: the score decides it.
    auto old = core::parseJson(pt::readFile(fleetDir() + "/a-gpt4.json"));
    ASSERT_TRUE(old);
    // Without the features the identity test has nothing to work on. The endpoint stays that of
    // the running gpt server, so the row can still be authentic, and the new model ID keeps its
    // event apart from that of a-gpt4.json.
    old->erase("answer_features");
    (*old)["generated_at"] = "2020-01-01T00:00:00Z";
    (*old)["model_id"] = "gpt4-old";
    pt::writeFile(fleetDir() + "/d-old.json", old->dump(2) + "\n");

    const auto r = run({"-fleet", fleetDir(), "-fleet.parallel", "1", "-workers", "4", "-timeout", "60"});
    // Two Unchecked rows and no NotAuthentic one give status 1.
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_TRUE(contains(
        r.out, "\nCOULD NOT CHECK: 2 of 4 fingerprints not checked (fleet " + fleetDir() + ")\nFleet verification: "))
        << r.out;
    EXPECT_TRUE(contains(r.out, "Fleet verification: 4 fingerprints, 2 authentic, 0 not authentic, 2 not checked\n"))
        << r.out;
    EXPECT_TRUE(contains(r.out, "  P-VALUE  STALE ")) << r.out;
    EXPECT_TRUE(contains(rowOf(r.out, "a-gpt4.json"), " AUTHENTIC ")) << r.out;
    EXPECT_TRUE(contains(rowOf(r.out, "a-gpt4.json"), "  test   ")) << r.out;
    EXPECT_TRUE(contains(rowOf(r.out, "d-old.json"), " AUTHENTIC ")) << r.out;
    EXPECT_TRUE(contains(rowOf(r.out, "d-old.json"), "  score  ")) << r.out;
    // Trained long ago: the stale column says how long.
    EXPECT_TRUE(contains(rowOf(r.out, "d-old.json"), " days  ")) << r.out;
    // The dash stands in the basis column: without a verdict there is nothing it could rest on.
    EXPECT_TRUE(contains(rowOf(r.out, "b-gone.json"), " COULD NOT CHECK  -  ")) << r.out;
    EXPECT_TRUE(contains(r.err,
                         "msg=\"the weighted score decides: the fingerprint cannot support the identity "
                         "test\" model=gpt4-old"))
        << r.err;
    EXPECT_TRUE(contains(rowOf(r.out, "b-gone.json"), " COULD NOT CHECK ")) << r.out;
    EXPECT_TRUE(contains(rowOf(r.out, "b-gone.json"), "error: probe: ")) << r.out;
    EXPECT_TRUE(contains(rowOf(r.out, "c-notes.json"), "error: load fingerprint: ")) << r.out;
    EXPECT_TRUE(rowOf(r.out, "readme.txt").empty());

    const auto events = eventsByModel(r.out);
    // Files that could not be checked send an event too, so four are expected, not two.
    ASSERT_EQ(events.size(), 4u) << r.out;
    EXPECT_EQ(events.at("gpt4")["verification"]["is_authentic"], true);
    EXPECT_EQ(events.at("gpt4")["verification"]["verdict_basis"], "test");
    EXPECT_EQ(events.at("gpt4-old")["verification"]["verdict_basis"], "score");
    EXPECT_FALSE(events.at("claude")["verification"].contains("verdict_basis"));
    EXPECT_FALSE(events.at("gpt4")["verification"].contains("error"));
    // An unchecked fingerprint also reports is_authentic as false. What sets it apart from a real
    // mismatch is the error field, together with the missing verdict_basis.
    EXPECT_EQ(events.at("claude")["verification"]["is_authentic"], false);
    EXPECT_TRUE(events.at("claude")["verification"]["error"].get<std::string>().starts_with("b-gone.json: probe: "));
    EXPECT_TRUE(
        events.at("")["verification"]["error"].get<std::string>().starts_with("c-notes.json: load fingerprint: "));
    EXPECT_EQ(mostAtOnce(r.err), 1u) << r.err;
}

TEST_F(Fleet, EmptyOrMissingDirectoryIsAFailure) {
    // SetUp has created the directory and nothing was trained, so it exists but is empty. It
    // shares status 1 with the missing one below, and the log message tells them apart.
    const auto empty = run({"-fleet", fleetDir()});
    EXPECT_EQ(empty.status, 1);
    EXPECT_TRUE(contains(empty.err, "msg=\"fleet directory holds no fingerprint files\"")) << empty.err;
    const auto missing = run({"-fleet", dir_.file("nowhere")});
    EXPECT_EQ(missing.status, 1);
    EXPECT_TRUE(contains(missing.err, "msg=\"fleet directory unreadable\"")) << missing.err;
}

// Calls the status function directly on rows that carry nothing but a verdict, without servers or
// processes.
TEST(FleetExitStatus, NotAuthenticOutranksUncheckedOutranksAuthentic) {
    const auto rows = [](std::initializer_list<FleetVerdict> verdicts) {
        std::vector<FleetRow> out;
        for (auto v : verdicts) {
            FleetRow row;
            row.verdict = v;
            out.push_back(row);
        }
        return out;
    };
    using enum FleetVerdict;
    // The mixed case has its worst verdict in the middle, so a function that looked at just the
    // first or last row would fail.
    const struct {
        std::vector<FleetRow> rows;
        int status;
    } cases[] = {
        {rows({Authentic, Authentic}), 0},
        {rows({Authentic, Unchecked}), 1},
        {rows({Unchecked, NotAuthentic, Authentic}), 2},
        {rows({NotAuthentic}), 2},
        {rows({Unchecked}), 1},
    };
    for (const auto& c : cases) EXPECT_EQ(model::fleetExitStatus(c.rows), c.status);
}

// A file that is some other JSON document says so, and what it lacks.
TEST_F(Fleet, OtherJsonFileIsNamedNotAFingerprint) {
    // Unlike the notes file above, this one parses as JSON, so the refusal has to come from the
    // missing fields. With -siem none the output is checked for its table row alone.
    pt::writeFile(fleetDir() + "/hello.json", "{\"hello\":1}\n");
    const auto r = run({"-fleet", fleetDir(), "-siem", "none"});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_TRUE(contains(rowOf(r.out, "hello.json"),
                         "error: load fingerprint: not a fingerprint (none of \"model_id\", \"training_prompts\", "
                         "\"training_params\", \"cryptographic_hash\"; write one with -savefp)"))
        << r.out;
}
