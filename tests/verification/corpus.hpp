#pragma once
// Real model answers from the corpus in data/corpus: one JSON line per prompt,
// {"prompt", "response"}, the same prompts in every model's file.

#include <fstream>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "core/json_read.hpp"
#include "interactions/interaction.hpp"

namespace pemtic::verification::testing {

inline std::string corpusFile(const std::string& model) {
    return std::string(PEMTIC_CORPUS_DIR) + "/" + model + ".jsonl";
}

// Lines first..last (1-based, inclusive) of a model's file.
inline core::Result<std::vector<interactions::AIInteraction>> readCorpus(const std::string& model, int first,
                                                                         int last) {
    std::ifstream in(corpusFile(model));
    if (!in) return core::fail("cannot open " + corpusFile(model));
    std::vector<interactions::AIInteraction> out;
    std::string line;
    for (int number = 1; number <= last && std::getline(in, line); ++number) {
        if (number < first) continue;
        auto json = core::parseJson(line);
        if (!json) return core::failWrapped("line " + std::to_string(number), json.error());
        interactions::AIInteraction rec;
        core::ObjectReader reader(*json, "corpus line");
        reader.read("prompt", rec.Prompt).read("response", rec.Response);
        if (auto st = reader.status(); !st) return core::failWrapped("line " + std::to_string(number), st.error());
        out.push_back(std::move(rec));
    }
    if (static_cast<int>(out.size()) != last - first + 1) return core::fail("short corpus file " + model);
    return out;
}

}  // namespace pemtic::verification::testing
