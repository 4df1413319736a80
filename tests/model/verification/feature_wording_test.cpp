#include "model/verification/feature_wording.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace pemtic::verification {
namespace {

using engine::AnswerFeatureColumn;
using engine::FeatureScale;

TEST(DescribeDifference, DirectionAndSizeInWords) {
    const AnswerFeatureColumn length{"chars_log", FeatureScale::LogSize, "answers", "longer", "shorter"};
    const AnswerFeatureColumn sentences{"words_per_sentence", FeatureScale::Mean, "sentences", "longer", "shorter"};
    const AnswerFeatureColumn dashes{"em_dash_rate", FeatureScale::Rate, "em dashes", "", ""};
    struct Case {
        const AnswerFeatureColumn& column;
        double reference, current;
        std::string want;
    };
    const Case cases[] = {
        {length, std::log1p(1000.0), std::log1p(1000.0) + std::log(0.59), "answers 41 % shorter"},
        {length, 5, 5 + std::log(1.35), "answers 35 % longer"},
        {sentences, 20, 24, "sentences 20 % longer"},
        {sentences, 2, 22, "sentences 1000 % longer"},
        {sentences, 2, 62, "sentences ×10+ longer"},
        {sentences, 20, 0, "sentences shorter (none now)"},
        {sentences, 0, 12, "sentences longer (none in training)"},
        {dashes, 0.1, 0.31, "em dashes 3.1x as often"},
        {dashes, 2, 0.5, "em dashes 75 % less often"},
        {dashes, 1.5, 0, "em dashes gone"},
        {dashes, 0, 0.4, "em dashes new (none in training)"},
        {dashes, 0.4, 0.4, "em dashes unchanged"},
    };
    for (const auto& c : cases) EXPECT_EQ(describeDifference(c.column, c.reference, c.current), c.want);
}

}  // namespace
}  // namespace pemtic::verification
