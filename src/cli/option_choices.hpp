#pragma once
// The options whose value is one of a fixed list, with that list taken from
// the tables the program itself decides by (the sink table, the provider
// names, the prompt sets, the verdict rules), so shell completion offers
// exactly what a run accepts.

#include <string>
#include <vector>

namespace pemtic::cli {

struct OptionChoices {
    std::string option;  // without the dash
    std::vector<std::string> values;
};

std::vector<OptionChoices> optionChoices();

}  // namespace pemtic::cli
