/*
 * Checks the arithmetic behind chart axes: niceAxis picks round ticks that enclose a range,
 * tickLabel and chartNumber turn values into text, and axisPosition maps a value to a distance
 * along the axis. Ticks are compared within 1e-12 because steps such as 0.2 have no exact binary
 * form. Labels must match to the character.
 */
#include "core/report/chart_scale.hpp"

#include <gtest/gtest.h>

namespace pemtic::core {
namespace {

TEST(ChartScale, AxesEndOnRoundTicks) {
    struct Case {
        double low, high;
        int wanted;
        std::vector<double> ticks;
    };
    // The wanted count is a hint: asking for 6 over -3.2..3.2 gives five ticks. A range without
    // width is widened, 12.5..12.5 to 5..20 and 0..0 to 0..1.
    const Case cases[] = {
        {0, 1, 5, {0, 0.2, 0.4, 0.6, 0.8, 1}},  {0, 0.93, 5, {0, 0.2, 0.4, 0.6, 0.8, 1}},
        {-3.2, 3.2, 6, {-4, -2, 0, 2, 4}},      {0, 37, 4, {0, 10, 20, 30, 40}},
        {12.5, 12.5, 4, {5, 10, 15, 20}},       {0, 0, 5, {0, 0.2, 0.4, 0.6, 0.8, 1}},
        {1, -1, 5, {0, 0.2, 0.4, 0.6, 0.8, 1}},  // a reversed range is no range
    };
    for (const Case& c : cases) {
        const ChartAxis axis = niceAxis(c.low, c.high, c.wanted);
        ASSERT_EQ(axis.ticks.size(), c.ticks.size()) << c.low << ".." << c.high;
        for (std::size_t i = 0; i < c.ticks.size(); ++i) EXPECT_NEAR(axis.ticks[i], c.ticks[i], 1e-12);
        EXPECT_LE(axis.low, c.low > c.high ? 0 : c.low);
    }
}

TEST(ChartScale, LabelsCarryTheDecimalsTheStepNeeds) {
    EXPECT_EQ(tickLabel(0.4, 0.2), "0.4");
    EXPECT_EQ(tickLabel(0.25, 0.05), "0.25");
    EXPECT_EQ(tickLabel(40, 10), "40");
    EXPECT_EQ(tickLabel(0.8, 0.2, true), "80 %");
    EXPECT_EQ(tickLabel(2e6, 1e6), "2e+06");
    // Three significant digits, except that whole digits are kept: 1234.6 gives 1235, not 1230.
    EXPECT_EQ(chartNumber(0.012345), "0.0123");
    EXPECT_EQ(chartNumber(-12.345), "-12.3");
    EXPECT_EQ(chartNumber(1234.6), "1235");
    EXPECT_EQ(chartNumber(0), "0");
}

TEST(ChartScale, PositionsAreClampedToTheAxis) {
    const ChartAxis axis = niceAxis(0, 1, 5);
    EXPECT_DOUBLE_EQ(axisPosition(axis, 0.5, 200), 100);
    EXPECT_DOUBLE_EQ(axisPosition(axis, 7, 200), 200);
    EXPECT_DOUBLE_EQ(axisPosition(axis, -1, 200), 0);
}

}  // namespace
}  // namespace pemtic::core
