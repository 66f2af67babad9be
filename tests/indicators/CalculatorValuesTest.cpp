// tests/indicators/CalculatorValuesTest.cpp
//
// Hand-checked values on one six-row table (open, high, low, close):
//   (10, 11, 9, 10.5) (10.5, 12, 10, 11.5) (11.5, 11.8, 10.2, 10.4)
//   (10.4, 10.9, 9.5, 9.8) (9.8, 10.6, 9.7, 10.5) (10.5, 11.2, 10.1, 11.0)
#include <gtest/gtest.h>

#include "CandleTables.hpp"
#include "indicators/ADXIndicator.hpp"
#include "indicators/ATRIndicator.hpp"
#include "indicators/BollingerBandsIndicator.hpp"
#include "indicators/CCIIndicator.hpp"
#include "indicators/DonchianChannelIndicator.hpp"
#include "indicators/EMAIndicator.hpp"
#include "indicators/IchimokuIndicator.hpp"

namespace tav::indicators {
namespace {

using core::Json;
using testing::NaN;
using testing::series_near;

core::CandleSeries sample() {
    return testing::make_table({{10, 11, 9, 10.5},
                                {10.5, 12, 10, 11.5},
                                {11.5, 11.8, 10.2, 10.4},
                                {10.4, 10.9, 9.5, 9.8},
                                {9.8, 10.6, 9.7, 10.5},
                                {10.5, 11.2, 10.1, 11.0}});
}

TEST(CalculatorValuesTest, RecursiveSmoothings) {
    const auto table = sample();
    EXPECT_TRUE(series_near(*EMAIndicator(Json{{"period", 3}}).calculate(table),
                            {10.5, 11.0, 10.7, 10.25, 10.375, 10.6875}));
    EXPECT_TRUE(series_near(*ATRIndicator(Json{{"period", 3}}).calculate(table),
                            {2.0, 2.0, 1.8666666666666671, 1.7111111111111117, 1.4407407407407413,
                             1.3271604938271608}));
    const auto adx = ADXIndicator(Json{{"period", 3}}).calculate_outputs(table);
    EXPECT_EQ(adx->keys(), (std::vector<std::string>{"adx", "plus_di", "minus_di"}));
    EXPECT_TRUE(series_near(adx->at("plus_di"), {0.0, 16.666666666666664, 11.904761904761903, 8.658008658008656,
                                                 6.855184233076264, 20.03100775193797}));
    EXPECT_TRUE(series_near(adx->at("minus_di"), {0.0, 0.0, 0.0, 13.636363636363617, 10.7969151670951,
                                                  7.813953488372084}));
    EXPECT_TRUE(series_near(adx->at("adx"), {NaN, 100.0, 100.0, 74.11003236245953, 56.85005393743255,
                                             52.52512875710055}));
}

TEST(CalculatorValuesTest, WindowedCalculators) {
    const auto table = sample();
    EXPECT_TRUE(series_near(*CCIIndicator(Json{{"period", 3}}).calculate(table),
                            {NaN, NaN, 16.326530612244845, -100.0, -26.315789473684525, 100.00000000000021}));

    const auto bands = BollingerBandsIndicator(Json{{"period", 3}}).calculate_outputs(table);
    EXPECT_EQ(bands->keys(), (std::vector<std::string>{"upper", "middle", "lower"}));
    EXPECT_TRUE(series_near(bands->at("upper"), {NaN, NaN, 11.793310961716754, 11.974580805462857,
                                                 10.85157456636638, 11.417654870682226}));
    EXPECT_TRUE(series_near(bands->at("middle"), {NaN, NaN, 10.799999999999999, 10.566666666666666,
                                                  10.233333333333334, 10.433333333333334}));
    EXPECT_TRUE(series_near(bands->at("lower"), {NaN, NaN, 9.806689038283244, 9.158752527870476,
                                                 9.615092100300288, 9.449011795984442}));

    const auto channel = DonchianChannelIndicator(Json{{"period", 3}}).calculate_outputs(table);
    EXPECT_TRUE(series_near(channel->at("upper"), {NaN, NaN, 12, 12, 11.8, 11.2}));
    EXPECT_TRUE(series_near(channel->at("lower"), {NaN, NaN, 9, 9.5, 9.5, 9.5}));
    EXPECT_TRUE(series_near(channel->at("middle"), {NaN, NaN, 10.5, 10.75, 10.65, 10.35}));

    const auto cloud = IchimokuIndicator(Json{{"conversion_period", 2}, {"base_period", 3}, {"span_b_period", 4}})
                           .calculate_outputs(table);
    EXPECT_EQ(cloud->keys(), (std::vector<std::string>{"tenkan", "kijun", "span_a", "span_b", "chikou"}));
    EXPECT_TRUE(series_near(cloud->at("tenkan"), {NaN, 10.5, 11.0, 10.65, 10.2, 10.45}));
    EXPECT_TRUE(series_near(cloud->at("kijun"), {NaN, NaN, 10.5, 10.75, 10.65, 10.35}));
    EXPECT_TRUE(series_near(cloud->at("span_a"), {NaN, NaN, 10.75, 10.7, 10.425, 10.399999999999999}));
    EXPECT_TRUE(series_near(cloud->at("span_b"), {NaN, NaN, NaN, 10.5, 10.75, 10.65}));
    EXPECT_TRUE(series_near(cloud->at("chikou"), {10.5, 11.5, 10.4, 9.8, 10.5, 11.0}));
}

TEST(CalculatorValuesTest, EmptyTablesGiveEmptyOutputsUnderEveryKey) {
    const core::CandleSeries empty;
    EXPECT_TRUE(EMAIndicator().calculate(empty)->empty());
    EXPECT_TRUE(ATRIndicator().calculate(empty)->empty());
    EXPECT_TRUE(CCIIndicator().calculate(empty)->empty());
    const std::vector<std::pair<OutputsHandle, std::size_t>> maps{
        {ADXIndicator().calculate_outputs(empty), 3},
        {BollingerBandsIndicator().calculate_outputs(empty), 3},
        {DonchianChannelIndicator().calculate_outputs(empty), 3},
        {IchimokuIndicator().calculate_outputs(empty), 5}};
    for (const auto& [outputs, keys] : maps) {
        ASSERT_EQ(outputs->size(), keys);
        for (std::size_t k = 0; k < keys; ++k) EXPECT_TRUE(outputs->series(k).empty());
    }
}

TEST(CalculatorValuesTest, OneRowAndFlatPrices) {
    const auto one = testing::make_table({{5, 7, 4, 6}});
    EXPECT_TRUE(series_near(*EMAIndicator().calculate(one), {6.0}));
    EXPECT_TRUE(series_near(*ATRIndicator().calculate(one), {3.0}));
    const auto adx = ADXIndicator().calculate_outputs(one);
    EXPECT_TRUE(series_near(adx->at("plus_di"), {0.0}));
    EXPECT_TRUE(series_near(adx->at("minus_di"), {0.0}));
    EXPECT_TRUE(series_near(adx->at("adx"), {NaN}));
    EXPECT_TRUE(series_near(ADXIndicator().calculate_outputs(testing::flat_table(1, 5))->at("plus_di"), {NaN}));

    const auto flat = testing::flat_table(20, 2.0);
    EXPECT_TRUE(series_near(*ATRIndicator().calculate(flat), std::vector<double>(20, 0.0)));
    const auto flat_adx = ADXIndicator().calculate_outputs(flat);
    for (std::size_t k = 0; k < 3; ++k) EXPECT_TRUE(series_near(flat_adx->series(k), std::vector<double>(20, NaN)));
    EXPECT_TRUE(std::isnan(CCIIndicator().calculate(flat)->back()));
    const auto bands = BollingerBandsIndicator().calculate_outputs(flat);
    for (std::size_t k = 0; k < 3; ++k) EXPECT_EQ(bands->series(k).back(), 2.0);

    // Equal windows whose sum is not exact in doubles still give sigma exactly 0.
    const auto tenths = testing::flat_table(3, 0.1);
    const auto tenth_bands = BollingerBandsIndicator(Json{{"period", 3}}).calculate_outputs(tenths);
    EXPECT_EQ(tenth_bands->at("upper").back(), 0.1);
    EXPECT_EQ(tenth_bands->at("lower").back(), 0.1);
    EXPECT_TRUE(std::isnan(CCIIndicator(Json{{"period", 3}}).calculate(tenths)->back()));

    // Shorter than the period: no full window anywhere.
    const auto short_table = sample();
    const SeriesHandle short_cci = CCIIndicator().calculate(short_table);
    for (double value : *short_cci) EXPECT_TRUE(std::isnan(value));
    const OutputsHandle short_channel = DonchianChannelIndicator().calculate_outputs(short_table);
    for (double value : short_channel->at("upper")) EXPECT_TRUE(std::isnan(value));
}

TEST(CalculatorValuesTest, EqualUpAndDownMovesNeverStartTheAdx) {
    // Each bar widens by the same amount both ways: up = down > 0.
    const auto table = testing::make_table({{5, 6, 4, 5}, {5, 7, 3, 5}, {5, 8, 2, 5}, {5, 9, 1, 5}});
    const auto adx = ADXIndicator(Json{{"period", 2}}).calculate_outputs(table);
    EXPECT_TRUE(series_near(adx->at("plus_di"), {0, 0, 0, 0}));
    EXPECT_TRUE(series_near(adx->at("minus_di"), {0, 0, 0, 0}));
    EXPECT_TRUE(series_near(adx->at("adx"), {NaN, NaN, NaN, NaN}));
}

TEST(CalculatorValuesTest, PeriodOne) {
    const auto table = sample();
    EXPECT_TRUE(series_near(*EMAIndicator(Json{{"period", 1}}).calculate(table), {10.5, 11.5, 10.4, 9.8, 10.5, 11.0}));
    EXPECT_TRUE(series_near(*ATRIndicator(Json{{"period", 1}}).calculate(table), {11.0 - 9.0, 12.0 - 10.0, 11.8 - 10.2, 10.9 - 9.5, 10.6 - 9.7, 11.2 - 10.1}));
    const auto adx = ADXIndicator(Json{{"period", 1}}).calculate_outputs(table);
    // DX = 100 |+DI - -DI| / (+DI + -DI); with period 1 the ADX is DX wherever DX is defined.
    for (std::size_t i = 1; i < table.size(); ++i) {
        const double p = adx->at("plus_di")[i];
        const double m = adx->at("minus_di")[i];
        if (p + m != 0.0) {
            EXPECT_DOUBLE_EQ(adx->at("adx")[i], 100.0 * std::fabs(p - m) / (p + m));
        }
    }
    const SeriesHandle cci = CCIIndicator(Json{{"period", 1}}).calculate(table);
    for (double value : *cci) EXPECT_TRUE(std::isnan(value));
    const auto bands = BollingerBandsIndicator(Json{{"period", 1}}).calculate_outputs(table);
    for (std::size_t k = 0; k < 3; ++k) EXPECT_EQ(bands->series(k), (std::vector<double>(table.closes().begin(), table.closes().end())));
    const auto channel = DonchianChannelIndicator(Json{{"period", 1}}).calculate_outputs(table);
    EXPECT_EQ(channel->at("upper"), (std::vector<double>(table.highs().begin(), table.highs().end())));
    EXPECT_EQ(channel->at("lower"), (std::vector<double>(table.lows().begin(), table.lows().end())));
    EXPECT_DOUBLE_EQ(channel->at("middle")[0], 10.0);
}

TEST(CalculatorValuesTest, CciOfOneTwoThreeIsOneHundred) {
    const auto result = CCIIndicator(Json{{"period", 3}}).calculate(testing::table_of_prices({1, 2, 3}));
    EXPECT_DOUBLE_EQ(result->back(), 100.0);
}

TEST(CalculatorValuesTest, BollingerSettingsAndDisplayName) {
    struct Case {
        Json multiplier;
        double expected;
        const char* display;
    };
    const std::vector<Case> cases{{2.5, 2.5, "Bollinger Bands (20, 2.5, close)"},
                                  {0, 0.0, "Bollinger Bands (20, 0, close)"},
                                  {-1, 0.0, "Bollinger Bands (20, 0, close)"},
                                  {"abc", 2.0, "Bollinger Bands (20, 2, close)"},
                                  {"1.5", 1.5, "Bollinger Bands (20, 1.5, close)"}};
    for (const auto& c : cases) {
        const BollingerBandsIndicator bands(Json{{"std_multiplier", c.multiplier}});
        EXPECT_EQ(bands.std_multiplier(), c.expected);
        EXPECT_EQ(bands.display_name(), c.display);
    }
    const auto table = sample();
    const auto zero = BollingerBandsIndicator(Json{{"period", 3}, {"std_multiplier", -1}}).calculate_outputs(table);
    EXPECT_TRUE(testing::series_identical(zero->at("upper"), zero->at("middle")));
    EXPECT_TRUE(testing::series_identical(zero->at("lower"), zero->at("middle")));

    const BollingerBandsIndicator hlc3(Json{{"price_source", "HLC3"}});
    EXPECT_EQ(hlc3.price_source(), "hlc3");
    EXPECT_EQ(hlc3.display_name(), "Bollinger Bands (20, 2, hlc3)");
    EXPECT_EQ(BollingerBandsIndicator(Json{{"price_source", "median"}}).price_source(), "close");
}

TEST(CalculatorValuesTest, DisplayNames) {
    EXPECT_EQ(EMAIndicator().display_name(), "EMA (20)");
    EXPECT_EQ(ATRIndicator().display_name(), "ATR (14)");
    EXPECT_EQ(ADXIndicator().display_name(), "ADX (14)");
    EXPECT_EQ(CCIIndicator().display_name(), "CCI (20)");
    EXPECT_EQ(DonchianChannelIndicator().display_name(), "Donchian Channel (20)");
    EXPECT_EQ(IchimokuIndicator().display_name(), "Ichimoku (9, 26, 52, 26)");
    EXPECT_EQ(IchimokuIndicator().name(), "Ichimoku Cloud");
}

TEST(CalculatorValuesTest, IchimokuSettingsWarmUpAndOffsets) {
    const IchimokuIndicator odd(Json{{"conversion_period", 0}, {"base_period", "abc"}, {"span_b_period", 9.7},
                                     {"projection_offset", -3}});
    EXPECT_EQ(odd.conversion_period(), 1);
    EXPECT_EQ(odd.base_period(), 26);
    EXPECT_EQ(odd.span_b_period(), 9);
    EXPECT_EQ(odd.projection_offset(), 0);
    for (const auto& [key, offset] : odd.output_offsets()) EXPECT_EQ(offset, 0) << key;
    EXPECT_EQ(IchimokuIndicator().output_offsets(),
              (std::vector<OutputOffset>{{"tenkan", 0}, {"kijun", 0}, {"span_a", 26}, {"span_b", 26}, {"chikou", -26}}));
    EXPECT_EQ(IchimokuIndicator().band_pairs(), (std::vector<BandPair>{{"span_a", "span_b"}}));

    std::vector<double> closes;
    for (int i = 0; i < 30; ++i) closes.push_back(100.0 + (i % 7) - 0.5 * (i % 3));
    const auto table = testing::table_of_prices(closes);
    const auto cloud = IchimokuIndicator().calculate_outputs(table);
    const auto first_value = [](const IndicatorSeries& series) {
        for (std::size_t i = 0; i < series.size(); ++i) {
            if (!std::isnan(series[i])) return static_cast<int>(i);
        }
        return -1;
    };
    EXPECT_EQ(first_value(cloud->at("tenkan")), 8);
    EXPECT_EQ(first_value(cloud->at("kijun")), 25);
    EXPECT_EQ(first_value(cloud->at("span_a")), 25);
    EXPECT_EQ(first_value(cloud->at("span_b")), -1);
    EXPECT_EQ(cloud->at("chikou"), closes);
}

TEST(CalculatorValuesTest, LongWindowsWithNaNPrices) {
    // A NaN inside a window blanks that window's extremes and nothing else.
    auto table = testing::make_table({{1, 5, 1, 2}, {1, 6, 2, 2}, {1, NaN, 3, 2}, {1, 4, 0, 2}, {1, 3, 1, 2}, {1, 2, 1, 2}});
    const auto channel = DonchianChannelIndicator(Json{{"period", 2}}).calculate_outputs(table);
    EXPECT_TRUE(series_near(channel->at("upper"), {NaN, 6, NaN, NaN, 4, 3}));
    EXPECT_TRUE(series_near(channel->at("lower"), {NaN, 1, 2, 0, 0, 1}));
}

}  // namespace
}  // namespace tav::indicators
