#pragma once
// Real model answers from data/corpus: one JSON line per prompt,
// {"prompt", "response"}, the same prompts in the same order in every model's
// file. Shared by the tests and the benchmarks.

#include <fstream>
#include <string>
#include <vector>

#include "core/base/error.hpp"
#include "core/json/json_read.hpp"
#include "model/interactions/interaction.hpp"

namespace pemtic::testing {

inline std::string corpusFile(const std::string& model) {
    return std::string(PEMTIC_CORPUS_DIR) + "/" + model + ".jsonl";
}

// Lines first..last (1-based, inclusive) of a corpus file; fails on a line
// that does not read or a file shorter than last.
inline core::Result<std::vector<interactions::AIInteraction>> readCorpusFile(const std::string& path, int first,
                                                                             int last) {
    std::ifstream in(path);
    if (!in) return core::fail("cannot open " + path);
    std::vector<interactions::AIInteraction> out;
    std::string line;
    for (int number = 1; number <= last && std::getline(in, line); ++number) {
        if (number < first) continue;
        const std::string where = path + ":" + std::to_string(number);
        auto json = core::parseJson(line);
        if (!json) return core::failWrapped(where, json.error());
        interactions::AIInteraction rec;
        core::ObjectReader reader(*json, "corpus line");
        reader.read("prompt", rec.Prompt).read("response", rec.Response);
        if (auto st = reader.status(); !st) return core::failWrapped(where, st.error());
        out.push_back(std::move(rec));
    }
    if (static_cast<int>(out.size()) != last - first + 1) return core::fail("short corpus file " + path);
    return out;
}

// Writes the first n prompts of the corpus that fit on one line (none empty
// or starting with '#', which a prompt file would skip) to path, one per
// line, and returns them: a -promptfile the replay servers answer.
inline std::vector<std::string> writeCorpusPromptFile(const std::string& path, std::size_t n) {
    std::ifstream in(corpusFile("gpt4_0613"));
    std::ofstream out(path);
    std::vector<std::string> prompts;
    for (std::string line; prompts.size() < n && std::getline(in, line);) {
        std::string prompt = (*core::parseJson(line))["prompt"].get<std::string>();
        if (prompt.empty() || prompt[0] == '#' || prompt.find_first_of("\r\n") != std::string::npos) continue;
        out << prompt << "\n";
        prompts.push_back(std::move(prompt));
    }
    return prompts;
}

inline core::Result<std::vector<interactions::AIInteraction>> readCorpus(const std::string& model, int first,
                                                                         int last) {
    return readCorpusFile(corpusFile(model), first, last);
}

}  // namespace pemtic::testing
