// tests/indicators/OscillatorTest.cpp
//
// RSI, Stochastic, Williams %R and MFI: hand-checked values, the conventions
// that differ from common libraries, settings, signatures and the two EMA rules.
#include <algorithm>
#include <array>
#include <cmath>

#include <gtest/gtest.h>

#include "CandleTables.hpp"
#include "core/Errors.hpp"
#include "indicators/MFIIndicator.hpp"
#include "indicators/RSIIndicator.hpp"
#include "indicators/StochasticIndicator.hpp"
#include "indicators/WilliamsRIndicator.hpp"

namespace tav::indicators {
namespace {

using core::Json;
using testing::NaN;
using testing::series_near;

//! (high, low, close) rows; open = close.
core::CandleSeries hlc_table(const std::vector<std::array<double, 3>>& rows) {
    std::vector<testing::Bar> bars;
    for (const auto& row : rows) bars.push_back({row[2], row[0], row[1], row[2]});
    return testing::make_table(bars);
}

//! (high, low, close, volume) rows; open = close.
core::CandleSeries volume_table(const std::vector<std::array<double, 4>>& rows) {
    core::CandleSeries table;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto& row = rows[i];
        table.append(testing::minute(static_cast<int>(i)), row[2], row[0], row[1], row[2], row[3]);
    }
    return table;
}

// ---------------------------------------------------------------- RSI

TEST(RSIIndicatorTest, WilderAveragesSeededWithTheFirstChangeAndFiftyWithoutLosses) {
    const struct {
        const char* name;
        std::vector<double> closes;
        int period;
        std::vector<double> expected;
    } cases[] = {
        {"up then down, period 1", {1, 2, 1}, 1, {50, 50, 0}},
        {"up then down, period 2", {1, 2, 1}, 2, {50, 50, 50}},
        {"only rising", {1, 2, 3, 5, 8, 13}, 3, {50, 50, 50, 50, 50, 50}},
        {"flat", {4, 4, 4}, 14, {50, 50, 50}},
        // G = 1, 0.5, 1, 0.5 and L = 0, 0.25, 0.125, 0.5625 (alpha 1/2).
        {"mixed, period 2", {10, 11, 10.5, 12, 11}, 2,
         {50, 50, 100.0 - 100.0 / 3.0, 100.0 - 100.0 / 9.0, 100.0 - 100.0 / (1.0 + 0.5 / 0.5625)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RSIIndicator rsi(Json{{"period", c.period}});
        EXPECT_TRUE(series_near(*rsi.calculate(testing::table_of_prices(c.closes)), c.expected));
    }
    EXPECT_TRUE(RSIIndicator().calculate(core::CandleSeries())->empty());
}

TEST(RSIIndicatorTest, ClassAttributesAndDisplayName) {
    RSIIndicator rsi(Json{{"period", 9.8}});
    EXPECT_EQ(rsi.indicator_type(), "RSI");
    EXPECT_EQ(rsi.name(), "RSI");
    EXPECT_EQ(rsi.pane_type(), "pane");
    EXPECT_EQ(rsi.color(), "#38BDF8");
    EXPECT_EQ(rsi.display_name(), "RSI (9)");
    EXPECT_EQ(RSIIndicator().display_name(), "RSI (14)");
}

TEST(RSIIndicatorTest, FullMemoIsKeyedByTheTableObjectAndATailUpdateLeavesNoSignature) {
    const auto table = testing::with_lineage(testing::table_of_prices({5, 6, 4, 7, 3}), "L");
    const auto copy = table;
    RSIIndicator rsi(Json{{"period", 3}});
    const SeriesHandle first = rsi.calculate(table);
    EXPECT_EQ(rsi.calculate(table), first);
    // Same lineage token, another object: the RSI recomputes.
    const SeriesHandle other = rsi.calculate(copy);
    EXPECT_NE(other, first);
    EXPECT_TRUE(testing::series_identical(*other, *first));

    const auto updated = std::get<SeriesHandle>(rsi.update_incremental(copy, 4));
    EXPECT_FALSE(rsi.cache_key().has_value());
    EXPECT_NE(rsi.calculate(copy), updated);
}

TEST(RSIIndicatorTest, AMissingCloseIsPassedOverInFullAndReseedsInATailUpdate) {
    const std::vector<double> closes{10, 11, 12, 11, NaN, 12, 13, 12};
    const auto table = testing::table_of_prices(closes);
    RSIIndicator full(Json{{"period", 3}});
    const SeriesHandle whole = full.calculate(table);
    for (double value : *whole) EXPECT_FALSE(std::isnan(value));

    RSIIndicator tail(Json{{"period", 3}});
    (void)tail.calculate(testing::table_of_prices({10, 11, 12, 11}));
    const auto stepped = std::get<SeriesHandle>(tail.update_incremental(table, 4));
    EXPECT_TRUE(std::isnan((*stepped)[4]));
    EXPECT_TRUE(std::isnan((*stepped)[5]));
    // Row 6 seeds anew with its own change (+1, no loss): 50; row 7 continues.
    EXPECT_DOUBLE_EQ((*stepped)[6], 50.0);
    const double gain = 2.0 / 3.0;
    const double loss = 1.0 / 3.0;
    EXPECT_DOUBLE_EQ((*stepped)[7], 100.0 - 100.0 / (1.0 + gain / loss));
}

// ---------------------------------------------------------------- Stochastic

// (high, low, close): raw %K (k 2) = -, 66.67, 100, 0, 50.
core::CandleSeries stochastic_sample() {
    return hlc_table({{10, 8, 9}, {11, 9, 10}, {12, 10, 12}, {12, 9, 9}, {11, 10, 10.5}});
}

TEST(StochasticIndicatorTest, SmaSmoothingOfRawK) {
    StochasticIndicator stochastic(Json{{"k_period", 2}, {"slowing", 2}, {"d_period", 2}});
    const OutputsHandle outputs = stochastic.calculate_outputs(stochastic_sample());
    EXPECT_EQ(outputs->keys(), (std::vector<std::string>{"k", "d"}));
    const double raw1 = 200.0 / 3.0;
    EXPECT_TRUE(series_near(outputs->at("k"), {NaN, NaN, (raw1 + 100.0) / 2.0, 50.0, 25.0}));
    EXPECT_TRUE(series_near(outputs->at("d"), {NaN, NaN, NaN, ((raw1 + 100.0) / 2.0 + 50.0) / 2.0, 37.5}));
    EXPECT_EQ(stochastic.calculate(stochastic_sample())->size(), 5U);

    // Slowing 1 shows raw %K itself: 100 at the highest high, 0 at the lowest low.
    StochasticIndicator raw(Json{{"k_period", 2}, {"slowing", 1}, {"d_period", 1}});
    EXPECT_TRUE(series_near(*raw.calculate(stochastic_sample()), {NaN, raw1, 100.0, 0.0, 50.0}));
}

TEST(StochasticIndicatorTest, DefaultsWarmUpAndFlatWindows) {
    std::vector<double> closes;
    for (int i = 0; i < 17; ++i) closes.push_back(100.0 + (i % 5) * 1.5 - (i % 3));
    std::vector<std::array<double, 3>> rows;
    for (double close : closes) rows.push_back({close + 1.0, close - 1.0, close});
    StochasticIndicator stochastic;
    const OutputsHandle short_outputs = stochastic.calculate_outputs(hlc_table(rows));
    for (double value : short_outputs->at("d")) EXPECT_TRUE(std::isnan(value));

    rows.push_back({102, 99, 101});
    const OutputsHandle outputs = stochastic.calculate_outputs(hlc_table(rows));
    const auto first_defined = [](const IndicatorSeries& series) {
        return std::find_if(series.begin(), series.end(), [](double v) { return !std::isnan(v); }) - series.begin();
    };
    EXPECT_EQ(first_defined(outputs->at("k")), 15);
    EXPECT_EQ(first_defined(outputs->at("d")), 17);

    const OutputsHandle flat = StochasticIndicator(Json{{"k_period", 3}, {"slowing", 1}}).calculate_outputs(testing::flat_table(6, 2.0));
    for (double value : flat->at("k")) EXPECT_TRUE(std::isnan(value));
}

TEST(StochasticIndicatorTest, SettingsReadings) {
    StochasticIndicator defaults;
    EXPECT_EQ(defaults.indicator_type(), "STOCHASTIC");
    EXPECT_EQ(defaults.name(), "Stochastic");
    EXPECT_EQ(defaults.period(), 20);
    EXPECT_EQ(defaults.settings()["k_period"], 14);
    EXPECT_EQ(defaults.settings()["d_color"], "#F59E0B");
    EXPECT_EQ(defaults.display_name(), "Stochastic (14, 3, 3)");
    EXPECT_EQ(defaults.smoothing_method(), "SMA");

    // "k_period" defaults to the "period" given.
    EXPECT_EQ(StochasticIndicator(Json{{"period", 9}}).k_period(), 9);
    const struct {
        Json settings;
        std::string display;
        std::string_view method;
    } cases[] = {
        {Json{{"k_period", 5.9}, {"d_period", 0}, {"slowing", -2}, {"smoothing_method", "ema"}}, "Stochastic (5, 1, 1)", "EMA"},
        {Json{{"k_period", "abc"}, {"d_period", Json::array()}, {"smoothing_method", "WMA"}}, "Stochastic (14, 3, 3)", "SMA"},
        {Json{{"smoothing_method", 7}}, "Stochastic (14, 3, 3)", "SMA"},
        {Json{{"smoothing_method", "Ema"}, {"slowing", "4"}}, "Stochastic (14, 3, 4)", "EMA"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.display);
        StochasticIndicator stochastic(c.settings);
        EXPECT_EQ(stochastic.display_name(), c.display);
        EXPECT_EQ(stochastic.smoothing_method(), c.method);
    }
}

TEST(StochasticIndicatorTest, EmaFullSeedsWithTheFirstRawValueAndTailUpdatesWithTheMeanOfTheFirst) {
    // k 1: raw %K = 100 (close - low) / (high - low) of each row: 20, 60, 70, 80, NaN (flat), 50, 70.
    const auto table = hlc_table({{10, 0, 2}, {10, 0, 6}, {10, 0, 7}, {10, 0, 8}, {5, 5, 5}, {10, 0, 5}, {10, 0, 7}});
    const Json settings{{"k_period", 1}, {"slowing", 3}, {"d_period", 2}, {"smoothing_method", "EMA"}};
    const double a = 0.5;  // 2 / (3 + 1)

    StochasticIndicator full(settings);
    const OutputsHandle whole = full.calculate_outputs(table);
    const double m2 = (1 - a) * ((1 - a) * 20 + a * 60) + a * 70;
    const double m3 = (1 - a) * m2 + a * 80;
    // The flat row is passed over; the mean's weight decays across it.
    const double w = (1 - a) * (1 - a);
    const double m5 = (w * m3 + a * 50) / (w + a);
    const double m6 = (1 - a) * m5 + a * 70;
    EXPECT_TRUE(series_near(whole->at("k"), {NaN, NaN, m2, m3, m3, m5, m6}));

    StochasticIndicator stepped(settings);
    (void)stepped.calculate_outputs(table.slice(0, 1));
    OutputsHandle grown;
    for (std::size_t rows = 2; rows <= table.size(); ++rows) {
        grown = std::get<OutputsHandle>(stepped.update_incremental(table.slice(0, rows), static_cast<std::int64_t>(rows - 1)));
    }
    const double k2 = (20.0 + 60.0 + 70.0) / 3.0;
    const double k3 = (1 - a) * k2 + a * 80;
    // The flat row is undefined; the next seeds with the mean of the last three defined raw values.
    const double k5 = (70.0 + 80.0 + 50.0) / 3.0;
    const double k6 = (1 - a) * k5 + a * 70;
    EXPECT_TRUE(series_near(grown->at("k"), {NaN, NaN, k2, k3, NaN, k5, k6}));
    // %D (n 2, alpha 2/3) follows the same rule over %K.
    const double b = 2.0 / 3.0;
    const double d3 = (k2 + k3) / 2.0;
    EXPECT_TRUE(series_near(grown->at("d"), {NaN, NaN, NaN, d3, NaN, (k3 + k5) / 2.0, (1 - b) * ((k3 + k5) / 2.0) + b * k6}));
    EXPECT_FALSE(stepped.cache_key().has_value());
}

// ---------------------------------------------------------------- Williams %R

TEST(WilliamsRIndicatorTest, ZeroAtTheHighMinusHundredAtTheLowNaNWhenFlat) {
    WilliamsRIndicator percent_r(Json{{"period", 2}});
    const SeriesHandle values = percent_r.calculate(stochastic_sample());
    EXPECT_TRUE(series_near(*values, {NaN, -100.0 / 3.0, 0.0, -100.0, -50.0}));
    EXPECT_FALSE(std::signbit((*values)[2]));

    const SeriesHandle flat = WilliamsRIndicator(Json{{"period", 3}}).calculate(testing::flat_table(5, 7.0));
    for (double value : *flat) EXPECT_TRUE(std::isnan(value));
    EXPECT_EQ(percent_r.display_name(), "Williams %R (2)");
    EXPECT_EQ(WilliamsRIndicator().display_name(), "Williams %R (14)");
    EXPECT_EQ(percent_r.indicator_type(), "WILLIAMS_R");
    EXPECT_EQ(percent_r.color(), "#A78BFA");
}

// ---------------------------------------------------------------- MFI

TEST(MFIIndicatorTest, MoneyFlowWindowsCountRows) {
    // Typical prices 9, 10, 9, 11, 11: flows -, +2000, -1350, +1100, none.
    const auto table = volume_table({{10, 8, 9, 100}, {11, 9, 10, 200}, {10, 8, 9, 150}, {12, 10, 11, 100}, {12, 10, 11, 300}});
    MFIIndicator mfi(Json{{"period", 3}});
    const auto index = [](double up, double down) { return 100.0 - 100.0 / (1.0 + up / down); };
    EXPECT_TRUE(series_near(*mfi.calculate(table), {NaN, NaN, index(2000, 1350), index(3100, 1350), index(1100, 1350)}));

    // Period 2: the first window, at row 1, holds only row 1's flow.
    EXPECT_TRUE(series_near(*MFIIndicator(Json{{"period", 2}}).calculate(table), {NaN, 100.0, index(2000, 1350), index(1100, 1350), 100.0}));
}

TEST(MFIIndicatorTest, OnlyRisingIsHundredConstantIsNaNAndANaNVolumePoisonsOnlyFlowRows) {
    const auto rising = volume_table({{2, 1, 1.5, 10}, {3, 2, 2.5, 20}, {4, 3, 3.5, 5}, {5, 4, 4.5, 1}});
    EXPECT_TRUE(series_near(*MFIIndicator(Json{{"period", 2}}).calculate(rising), {NaN, 100, 100, 100}));
    const auto constant = volume_table({{2, 1, 1.5, 10}, {2, 1, 1.5, 20}, {2, 1, 1.5, 5}});
    EXPECT_TRUE(series_near(*MFIIndicator(Json{{"period", 2}}).calculate(constant), {NaN, NaN, NaN}));

    // Row 2 carries flow and has no volume: every window holding it is NaN.
    const auto poisoned = volume_table({{2, 1, 1.5, 10}, {3, 2, 2.5, 20}, {2, 1, 1.5, NaN}, {3, 2, 2.5, 5}, {4, 3, 3.5, 5}, {5, 4, 4.5, 5}});
    EXPECT_TRUE(series_near(*MFIIndicator(Json{{"period", 2}}).calculate(poisoned), {NaN, 100, NaN, NaN, 100, 100}));
    // Row 1 carries no flow (typical price unchanged): its missing volume does not count.
    const auto no_flow = volume_table({{2, 1, 1.5, 10}, {2, 1, 1.5, NaN}, {3, 2, 2.5, 5}});
    EXPECT_TRUE(series_near(*MFIIndicator(Json{{"period", 2}}).calculate(no_flow), {NaN, NaN, 100}));
}

TEST(MFIIndicatorTest, WithoutVolumeColumnItThrowsAndTheSignatureReadsTheVolume) {
    MFIIndicator mfi;
    EXPECT_THROW((void)mfi.calculate(testing::table_of_prices({1, 2, 3})), core::KeyError);
    EXPECT_TRUE(mfi.calculate(core::CandleSeries())->empty());
    EXPECT_EQ(mfi.display_name(), "MFI (14)");
    EXPECT_EQ(mfi.color(), "#34D399");

    auto table = testing::with_lineage(volume_table({{2, 1, 1.5, 10}, {3, 2, 2.5, 20}, {2, 1, 1.5, 5}}), "L");
    MFIIndicator two(Json{{"period", 2}});
    const SeriesHandle first = two.calculate(table);
    EXPECT_EQ(two.calculate(table), first);
    auto revised = testing::with_lineage(volume_table({{2, 1, 1.5, 10}, {3, 2, 2.5, 20}, {2, 1, 1.5, 6}}), "L");
    const SeriesHandle second = two.calculate(revised);
    EXPECT_NE(second, first);
    EXPECT_NE((*second)[2], (*first)[2]);
    // A tail update keeps its signature: the next full call on the same table is a memo hit.
    const auto updated = std::get<SeriesHandle>(two.update_incremental(revised, 2));
    EXPECT_TRUE(two.cache_key().has_value());
    EXPECT_EQ(two.calculate(revised), updated);
}

}  // namespace
}  // namespace tav::indicators
