// tests/indicators/MACDIndicatorTest.cpp
#include <cmath>

#include <gtest/gtest.h>

#include "CandleTables.hpp"
#include "indicators/MACDIndicator.hpp"

namespace tav::indicators {
namespace {

using core::Json;
using testing::series_near;

TEST(MACDIndicatorTest, EveryAverageSeededWithItsFirstValue) {
    MACDIndicator macd(Json{{"fast_period", 1}, {"slow_period", 2}, {"signal_period", 1}});
    const auto table = testing::table_of_prices({1, 2});
    const OutputsHandle outputs = macd.calculate_outputs(table);
    EXPECT_EQ(outputs->keys(), (std::vector<std::string>{"macd", "signal", "histogram"}));
    // fast 1, 2; slow 1, 1 + (2/3) * 1.
    EXPECT_TRUE(series_near(outputs->at("macd"), {0.0, 2.0 - (1.0 / 3.0 + 2.0 / 3.0 * 2.0)}));
    EXPECT_NEAR(outputs->at("macd")[1], 1.0 / 3.0, 1e-15);
    EXPECT_TRUE(series_near(outputs->at("signal"), outputs->at("macd")));
    EXPECT_TRUE(series_near(outputs->at("histogram"), {0.0, 0.0}));
    EXPECT_EQ(macd.calculate(table), output_handle(outputs, "macd"));

    // Default periods over 1, 2, 4: alphas 2/13, 2/27, 2/10.
    const auto three = MACDIndicator().calculate_outputs(testing::table_of_prices({1, 2, 4}));
    const double f1 = 11.0 / 13.0 + 2.0 / 13.0 * 2.0;
    const double s1 = 25.0 / 27.0 + 2.0 / 27.0 * 2.0;
    const double f2 = 11.0 / 13.0 * f1 + 2.0 / 13.0 * 4.0;
    const double s2 = 25.0 / 27.0 * s1 + 2.0 / 27.0 * 4.0;
    const double g1 = 0.2 * (f1 - s1);
    const double g2 = 0.8 * g1 + 0.2 * (f2 - s2);
    EXPECT_TRUE(series_near(three->at("macd"), {0.0, f1 - s1, f2 - s2}));
    EXPECT_TRUE(series_near(three->at("signal"), {0.0, g1, g2}));
    EXPECT_TRUE(series_near(three->at("histogram"), {0.0, f1 - s1 - g1, f2 - s2 - g2}));
}

TEST(MACDIndicatorTest, ConstantClosesAndSingleRowsGiveZeroEverywhere) {
    for (const auto& table : {testing::flat_table(50, 1.1), testing::flat_table(1, 7.3)}) {
        const OutputsHandle outputs = MACDIndicator().calculate_outputs(table);
        for (std::size_t k = 0; k < outputs->size(); ++k) {
            for (double value : outputs->series(k)) EXPECT_EQ(value, 0.0);
        }
    }
    const OutputsHandle empty = MACDIndicator().calculate_outputs(core::CandleSeries());
    EXPECT_EQ(empty->size(), 3U);
    EXPECT_TRUE(empty->at("histogram").empty());
}

TEST(MACDIndicatorTest, EffectivePeriodsAndSeededSettings) {
    const struct {
        Json settings;
        int fast, slow, signal;
        const char* display;
    } cases[] = {
        {Json::object(), 12, 26, 9, "MACD (12, 26, 9)"},
        {Json{{"fast_period", 26}, {"slow_period", 12}}, 26, 27, 9, "MACD (26, 27, 9)"},
        {Json{{"fast_period", 0}, {"slow_period", -5}, {"signal_period", 0}}, 1, 2, 1, "MACD (1, 2, 1)"},
        {Json{{"fast_period", 5.7}, {"slow_period", "x"}, {"signal_period", nullptr}}, 5, 26, 9, "MACD (5, 26, 9)"},
        {Json{{"fast_period", 30}, {"slow_period", "x"}}, 30, 31, 9, "MACD (30, 31, 9)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.display);
        MACDIndicator macd(c.settings);
        EXPECT_EQ(macd.fast_period(), c.fast);
        EXPECT_EQ(macd.slow_period(), c.slow);
        EXPECT_EQ(macd.signal_period(), c.signal);
        EXPECT_EQ(macd.display_name(), c.display);
    }
    MACDIndicator macd;
    EXPECT_EQ(macd.indicator_type(), "MACD");
    EXPECT_EQ(macd.pane_type(), "pane");
    EXPECT_EQ(macd.color(), "#38BDF8");
    EXPECT_EQ(macd.period(), 20);
    EXPECT_EQ(macd.settings()["signal_color"], "#F59E0B");
    EXPECT_EQ(macd.settings()["histogram_positive_color"], "#22C55E");
    EXPECT_EQ(macd.settings()["histogram_negative_color"], "#EF4444");

    // Swapped periods compute with fast 26 and slow 27.
    const auto table = testing::table_of_prices({3, 1, 4, 1, 5, 9, 2, 6});
    const auto swapped = MACDIndicator(Json{{"fast_period", 26}, {"slow_period", 12}}).calculate_outputs(table);
    const auto explicit_ = MACDIndicator(Json{{"fast_period", 26}, {"slow_period", 27}}).calculate_outputs(table);
    EXPECT_TRUE(testing::series_identical(swapped->at("macd"), explicit_->at("macd")));
}

}  // namespace
}  // namespace tav::indicators
