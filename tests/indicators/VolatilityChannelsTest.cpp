// tests/indicators/VolatilityChannelsTest.cpp
//
// Keltner Channel, Supertrend and the band styles they share with the other
// three-line channels; and the tail updates of every calculator of this family
// against full calculations.
#include <functional>
#include <memory>
#include <random>

#include <gtest/gtest.h>

#include "CandleTables.hpp"
#include "indicators/ATRIndicator.hpp"
#include "indicators/KeltnerChannelIndicator.hpp"
#include "indicators/OBVIndicator.hpp"
#include "indicators/SupertrendIndicator.hpp"
#include "indicators/VWAPIndicator.hpp"
#include "indicators/band_styles.hpp"

namespace tav::indicators {
namespace {

using core::Json;
using testing::Bar;
using testing::NaN;

TEST(band_styles, SeedNineKeysAndTheMainColourOnlyWhereAbsent) {
    Json empty = Json::object();
    initialize_band_styles(empty);
    EXPECT_EQ(empty.size(), 10u);
    EXPECT_EQ(empty["color"], "#FACC15");
    for (const auto& [band, color] : BAND_DEFAULT_COLORS) {
        const std::string key(band);
        EXPECT_EQ(empty[key + "_color"], color);
        EXPECT_EQ(empty[key + "_width"], 2);
        EXPECT_EQ(empty[key + "_style"], "solid");
    }
    Json coloured{{"color", "#123456"}, {"middle_color", "#ABCDEF"}};
    initialize_band_styles(coloured);
    EXPECT_EQ(coloured["color"], "#123456");
    Json middle_only{{"middle_color", "#ABCDEF"}};
    initialize_band_styles(middle_only);
    EXPECT_EQ(middle_only["color"], "#ABCDEF");
}

TEST(band_styles, ReadWidthsAndStylesLeniently) {
    struct Case {
        Json value;
        int width;
    };
    for (const Case& c : {Case{7, 5}, Case{0, 1}, Case{3.9, 3}, Case{"4", 4}, Case{"wide", 2}, Case{nullptr, 2}}) {
        EXPECT_EQ(band_width(Json{{"upper_width", c.value}}, "upper"), c.width) << c.value.dump();
    }
    EXPECT_EQ(band_style(Json{{"middle_style", "DASHED"}}, "middle"), "dashed");
    EXPECT_EQ(band_style(Json{{"middle_style", "zigzag"}}, "middle"), "solid");
    EXPECT_EQ(band_color(Json::object(), "lower"), "#60A5FA");
    EXPECT_EQ(band_color(Json{{"lower_color", "#000000"}}, "lower"), "#000000");
}

TEST(KeltnerChannelIndicator, SeedsItsSettingsAndNamesItsParameters) {
    KeltnerChannelIndicator keltner;
    EXPECT_EQ(keltner.display_name(), "Keltner Channel (20, 10, 2, close)");
    EXPECT_EQ(keltner.color(), "#FACC15");
    EXPECT_EQ(keltner.settings()["middle_width"], 2);
    EXPECT_EQ(keltner.band_pairs(), (std::vector<BandPair>{{"upper", "lower"}}));

    struct Case {
        Json settings;
        const char* name;
    };
    for (const Case& c :
         {Case{Json{{"atr_multiplier", 1.5}}, "Keltner Channel (20, 10, 1.5, close)"},
          Case{Json{{"atr_multiplier", -1}}, "Keltner Channel (20, 10, 0, close)"},
          Case{Json{{"atr_multiplier", "lots"}}, "Keltner Channel (20, 10, 2, close)"},
          Case{Json{{"ema_period", 7.9}, {"atr_period", 0}, {"price_source", "HL2"}}, "Keltner Channel (7, 1, 2, hl2)"},
          Case{Json{{"ema_period", "x"}, {"atr_period", "5"}}, "Keltner Channel (20, 5, 2, close)"}}) {
        EXPECT_EQ(KeltnerChannelIndicator(c.settings).display_name(), c.name) << c.settings.dump();
    }
}

TEST(KeltnerChannelIndicator, AveragesThePriceAndOffsetsTheBandsByTheTrueRange) {
    // alpha 0.5 for both recursions: EMA 10, 11, 10; TR 2, 3, 4; ATR 2, 2.5, 3.25.
    const auto table = testing::make_table({{10, 11, 9, 10}, {10, 13, 10, 12}, {12, 12, 8, 9}});
    KeltnerChannelIndicator keltner(Json{{"ema_period", 3}, {"atr_period", 2}, {"atr_multiplier", 1}});
    const OutputsHandle outputs = keltner.calculate_outputs(table);
    EXPECT_EQ(outputs->keys(), (std::vector<std::string>{"upper", "middle", "lower"}));
    EXPECT_TRUE(testing::series_identical(outputs->at("middle"), {10, 11, 10}));
    EXPECT_TRUE(testing::series_identical(outputs->at("upper"), {12, 13.5, 13.25}));
    EXPECT_TRUE(testing::series_identical(outputs->at("lower"), {8, 8.5, 6.75}));
    EXPECT_EQ(keltner.calculate(table).get(), &outputs->at("middle"));
    EXPECT_EQ(keltner.calculate_outputs(core::CandleSeries())->keys().size(), 3u);
}

TEST(KeltnerChannelIndicator, AZeroMultiplierDrawsThreeEqualLinesAndNaNPropagates) {
    const auto table = testing::make_table({{10, 11, 9, 10}, {10, 13, 10, 12}, {12, 12, 8, NaN}, {12, 13, 11, 12}});
    for (const Json& multiplier : {Json(0), Json(-3)}) {
        KeltnerChannelIndicator keltner(Json{{"atr_multiplier", multiplier}});
        const OutputsHandle outputs = keltner.calculate_outputs(table);
        EXPECT_TRUE(testing::series_identical(outputs->at("upper"), outputs->at("middle")));
        EXPECT_TRUE(testing::series_identical(outputs->at("lower"), outputs->at("middle")));
        EXPECT_TRUE(std::isnan(outputs->at("middle")[2]) && std::isnan(outputs->at("middle")[3]));
    }
}

TEST(wilder_average_true_range, TheChannelsLetAnUndefinedRangeEndTheLineTheAtrLineCarriesOver) {
    // Row 1 has neither high nor low, so its true range is undefined.
    const auto table = testing::make_table({{10, 12, 8, 10}, {10, NaN, NaN, 10}, {10, 11, 9, 10}});
    std::vector<double> carried(3);
    std::vector<double> propagated(3);
    wilder_average_true_range(table, 2, 0, carried, UndefinedRange::CARRY);
    wilder_average_true_range(table, 2, 0, propagated, UndefinedRange::PROPAGATE);
    EXPECT_TRUE(testing::series_identical(carried, {4, 4, 3}));
    EXPECT_TRUE(testing::series_identical(propagated, {4, NaN, NaN}));
    EXPECT_TRUE(testing::series_identical(*ATRIndicator(Json{{"period", 2}}).calculate(table), carried));
}

TEST(SupertrendIndicator, StartsOnTheUpperBandOfRowZero) {
    const auto table = testing::make_table({{10, 14, 8, 9}});
    SupertrendIndicator supertrend;
    EXPECT_EQ((*supertrend.calculate(table))[0], (14.0 + 8.0) / 2.0 + 3.0 * (14.0 - 8.0));
    EXPECT_EQ(supertrend.display_name(), "Supertrend (10, 3)");
    EXPECT_EQ(SupertrendIndicator(Json{{"atr_multiplier", 2.5}, {"atr_period", 4}}).display_name(), "Supertrend (4, 2.5)");
    EXPECT_EQ(supertrend.color(), "#22C55E");
    EXPECT_TRUE(supertrend.calculate(core::CandleSeries())->empty());
}

TEST(SupertrendIndicator, FlipsOnTheFirstCloseAboveTheUpperBandAndBackOnABreakBelowTheLowerOne) {
    // Closes rise by 1 with high / low half a point around them, so the true range
    // is 1.5 after row 0 and, with period 1 and multiplier 1, the bands sit 1.5 from
    // the close. Row 2's close 12 is the first above the ratcheted upper band 11; the
    // line then rides the lower band until row 6 breaks 3.5 points below it.
    std::vector<Bar> bars;
    for (double close : {10, 11, 12, 13, 14, 15}) bars.push_back({close, close + 0.5, close - 0.5, close});
    bars.push_back({15, 10.5, 9.5, 10});
    SupertrendIndicator supertrend(Json{{"atr_period", 1}, {"atr_multiplier", 1}});
    const SeriesHandle line = supertrend.calculate(testing::make_table(bars));
    EXPECT_TRUE(testing::series_identical(*line, {11, 11, 10.5, 11.5, 12.5, 13.5, 15.5}));
    const auto bullish = supertrend.bullish();
    EXPECT_EQ(std::vector<std::uint8_t>(bullish.begin(), bullish.end()),
              (std::vector<std::uint8_t>{0, 0, 1, 1, 1, 1, 0}));
}

// Tail updates, for every calculator of this family.

std::vector<Bar> random_bars(std::mt19937& rng, std::size_t rows) {
    std::normal_distribution<double> step(0.0, 1.0);
    std::uniform_real_distribution<double> spread(0.0, 1.5);
    std::vector<Bar> bars;
    double close = 100.0;
    for (std::size_t i = 0; i < rows; ++i) {
        const double open = close;
        close = i % 9 == 4 ? open : open + step(rng);
        bars.push_back({open, std::max(open, close) + spread(rng), std::min(open, close) - spread(rng), close});
    }
    return bars;
}

core::CandleSeries lineage_table(const std::vector<Bar>& bars, std::size_t rows) {
    core::CandleSeries table;
    for (std::size_t i = 0; i < rows; ++i) {
        // Seven-hour steps cross UTC midnight every few rows; every fifth row has no volume.
        table.append(core::UtcTime(std::chrono::hours(7 * i)), bars[i].open, bars[i].high, bars[i].low, bars[i].close,
                     i % 5 == 3 ? 0.0 : 1.0 + static_cast<double>(i % 4));
    }
    return testing::with_lineage(std::move(table), "tail");
}

std::vector<IndicatorSeries> flatten(const IndicatorResult& result) {
    if (const auto* series = std::get_if<SeriesHandle>(&result)) return {**series};
    const auto& outputs = *std::get<OutputsHandle>(result);
    std::vector<IndicatorSeries> all;
    for (std::size_t k = 0; k < outputs.size(); ++k) all.push_back(outputs.series(k));
    return all;
}

IndicatorResult full_result(BaseIndicator& indicator, const core::CandleSeries& table) {
    if (indicator.has_calculate_outputs()) return indicator.calculate_outputs(table);
    return indicator.calculate(table);
}

struct Subject {
    const char* name;
    std::function<std::unique_ptr<BaseIndicator>()> make;
};

class TailUpdate : public ::testing::TestWithParam<Subject> {};

TEST_P(TailUpdate, GrowingAndRevisingRowByRowEqualsAFullCalculation) {
    std::mt19937 rng(7);
    const std::vector<Bar> bars = random_bars(rng, 80);
    const std::vector<Bar> revised_bars = random_bars(rng, 80);
    auto indicator = GetParam().make();
    (void)full_result(*indicator, lineage_table(bars, 1));
    IndicatorResult held;
    std::vector<IndicatorSeries> held_values;
    for (std::size_t rows = 2; rows <= bars.size(); ++rows) {
        // First the new row arrives in a revised form, then in its final one.
        std::vector<Bar> forming(bars.begin(), bars.begin() + static_cast<std::ptrdiff_t>(rows));
        forming.back() = revised_bars[rows - 1];
        (void)indicator->update_incremental(lineage_table(forming, rows), static_cast<std::int64_t>(rows - 1));
        const auto table = lineage_table(bars, rows);
        const IndicatorResult result = indicator->update_incremental(table, static_cast<std::int64_t>(rows - 1));
        auto fresh = GetParam().make();
        const auto expected = flatten(full_result(*fresh, table));
        const auto actual = flatten(result);
        ASSERT_EQ(actual.size(), expected.size());
        for (std::size_t k = 0; k < actual.size(); ++k) {
            ASSERT_TRUE(testing::series_identical(actual[k], expected[k])) << "rows " << rows << " output " << k;
        }
        // A result someone still holds never changes under later updates.
        if (rows % 10 == 0) {
            held = result;
            held_values = actual;
        }
        if (!held_values.empty()) {
            const auto now = flatten(held);
            for (std::size_t k = 0; k < now.size(); ++k) ASSERT_TRUE(testing::series_identical(now[k], held_values[k]));
        }
    }
    // Unusable starting rows calculate in full.
    const auto table = lineage_table(bars, 40);
    const auto expected = flatten(full_result(*GetParam().make(), table));
    for (std::int64_t changed_from : {std::int64_t{0}, std::int64_t{-3}, std::int64_t{41}}) {
        const auto actual = flatten(indicator->update_incremental(table, changed_from));
        for (std::size_t k = 0; k < actual.size(); ++k) EXPECT_TRUE(testing::series_identical(actual[k], expected[k]));
    }
}

TEST_P(TailUpdate, AChangedParameterIsNeverSplicedOntoTheOldResult) {
    std::mt19937 rng(11);
    const std::vector<Bar> bars = random_bars(rng, 30);
    auto indicator = GetParam().make();
    (void)full_result(*indicator, lineage_table(bars, 29));
    for (const char* key : {"atr_multiplier", "atr_period", "ema_period", "price_source"}) {
        if (indicator->settings().contains(key)) {
            indicator->settings()[key] = std::string_view(key) == "price_source" ? Json("open") : Json(1);
        }
    }
    const auto table = lineage_table(bars, 30);
    auto fresh = GetParam().make();
    fresh->settings() = indicator->settings();
    const auto expected = flatten(full_result(*fresh, table));
    const auto actual = flatten(indicator->update_incremental(table, 29));
    for (std::size_t k = 0; k < actual.size(); ++k) EXPECT_TRUE(testing::series_identical(actual[k], expected[k]));
}

TEST_P(TailUpdate, AnUnchangedTableGivesTheSameResultObject) {
    std::mt19937 rng(3);
    const auto table = lineage_table(random_bars(rng, 20), 20);
    auto indicator = GetParam().make();
    const IndicatorResult first = full_result(*indicator, table);
    EXPECT_EQ(first, full_result(*indicator, table));
    const IndicatorResult updated = indicator->update_incremental(table, 19);
    EXPECT_EQ(updated, full_result(*indicator, table));
}

INSTANTIATE_TEST_SUITE_P(
    VolumeVolatility, TailUpdate,
    ::testing::Values(
        Subject{"OBV", [] { return std::make_unique<OBVIndicator>(); }},
        Subject{"VWAP", [] { return std::make_unique<VWAPIndicator>(); }},
        Subject{"KELTNER", [] {
                    return std::make_unique<KeltnerChannelIndicator>(
                        Json{{"ema_period", 5}, {"atr_period", 3}, {"atr_multiplier", 1.5}, {"price_source", "hlc3"}});
                }},
        Subject{"SUPERTREND",
                [] { return std::make_unique<SupertrendIndicator>(Json{{"atr_period", 4}, {"atr_multiplier", 2.0}}); }}),
    [](const ::testing::TestParamInfo<Subject>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tav::indicators
