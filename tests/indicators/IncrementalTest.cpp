// tests/indicators/IncrementalTest.cpp
//
// Tail updates against full calculations, and the memo's identity rules.
#include <functional>
#include <memory>
#include <random>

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
using testing::Bar;

std::vector<Bar> random_bars(std::mt19937& rng, std::size_t rows, double start) {
    std::normal_distribution<double> step(0.0, 1.0);
    std::uniform_real_distribution<double> spread(0.0, 1.5);
    std::uniform_int_distribution<int> flat(0, 9);
    std::vector<Bar> bars;
    double close = start;
    for (std::size_t i = 0; i < rows; ++i) {
        const double open = close;
        close = flat(rng) == 0 ? open : open + step(rng);
        const double high = std::max(open, close) + (flat(rng) == 0 ? 0.0 : spread(rng));
        const double low = std::min(open, close) - (flat(rng) == 0 ? 0.0 : spread(rng));
        bars.push_back({open, high, low, close});
    }
    return bars;
}

struct Subject {
    const char* name;
    std::function<std::unique_ptr<BaseIndicator>(std::mt19937&)> make;
    bool windowed;
};

std::vector<Subject> subjects() {
    const auto period = [](std::mt19937& rng) { return std::uniform_int_distribution<int>(1, 12)(rng); };
    return {
        {"EMA", [=](std::mt19937& rng) { return std::make_unique<EMAIndicator>(Json{{"period", period(rng)}}); }, false},
        {"ATR", [=](std::mt19937& rng) { return std::make_unique<ATRIndicator>(Json{{"period", period(rng)}}); }, false},
        {"ADX", [=](std::mt19937& rng) { return std::make_unique<ADXIndicator>(Json{{"period", period(rng)}}); }, false},
        {"CCI", [=](std::mt19937& rng) { return std::make_unique<CCIIndicator>(Json{{"period", period(rng)}}); }, true},
        {"BOLLINGER_BANDS",
         [=](std::mt19937& rng) {
             return std::make_unique<BollingerBandsIndicator>(
                 Json{{"period", period(rng)}, {"std_multiplier", 1.5}, {"price_source", "hlc3"}});
         },
         true},
        {"DONCHIAN_CHANNEL",
         [=](std::mt19937& rng) { return std::make_unique<DonchianChannelIndicator>(Json{{"period", period(rng)}}); },
         true},
        {"ICHIMOKU",
         [=](std::mt19937& rng) {
             return std::make_unique<IchimokuIndicator>(Json{{"conversion_period", period(rng)},
                                                             {"base_period", period(rng)},
                                                             {"span_b_period", period(rng)}});
         },
         true},
    };
}

//! Every output of a result as (key, series); one series is "main".
std::vector<std::pair<std::string, IndicatorSeries>> flatten(const IndicatorResult& result) {
    if (const auto* series = std::get_if<SeriesHandle>(&result)) return {{"main", **series}};
    const auto& outputs = *std::get<OutputsHandle>(result);
    std::vector<std::pair<std::string, IndicatorSeries>> all;
    for (std::size_t k = 0; k < outputs.size(); ++k) all.emplace_back(outputs.keys()[k], outputs.series(k));
    return all;
}

IndicatorResult full(BaseIndicator& indicator, const core::CandleSeries& table) {
    if (indicator.has_calculate_outputs()) return indicator.calculate_outputs(table);
    return indicator.calculate(table);
}

TEST(IncrementalTest, TailUpdatesEqualFullCalculationsOnRandomSeries) {
    std::mt19937 rng(20240611);
    for (const Subject& subject : subjects()) {
        SCOPED_TRACE(subject.name);
        for (int trial = 0; trial < 150; ++trial) {
            const std::uint32_t seed = rng();
            std::mt19937 local(seed);
            std::mt19937 settings_rng(seed);
            auto incremental = subject.make(settings_rng);
            settings_rng.seed(seed);
            auto reference = subject.make(settings_rng);

            const std::size_t before_rows = std::uniform_int_distribution<std::size_t>(1, 70)(local);
            const std::vector<Bar> before = random_bars(local, before_rows, 100.0);
            const std::size_t changed_from = std::uniform_int_distribution<std::size_t>(1, before_rows)(local);
            std::vector<Bar> after(before.begin(), before.begin() + static_cast<std::ptrdiff_t>(changed_from));
            const std::size_t new_rows = std::uniform_int_distribution<std::size_t>(0, 30)(local);
            const std::vector<Bar> tail = random_bars(local, new_rows, after.back().close);
            after.insert(after.end(), tail.begin(), tail.end());

            const auto first = testing::with_lineage(testing::make_table(before), "lineage");
            const auto second = testing::with_lineage(testing::make_table(after), "lineage",
                                                      static_cast<std::int64_t>(changed_from));
            (void)full(*incremental, first);
            const IndicatorResult updated = incremental->has_update_incremental()
                                                ? incremental->update_incremental(second, static_cast<std::int64_t>(changed_from))
                                                : IndicatorResult(incremental->calculate(second));
            const auto got = flatten(updated);
            const auto want = flatten(full(*reference, second));
            ASSERT_EQ(got.size(), want.size());
            for (std::size_t k = 0; k < got.size(); ++k) {
                SCOPED_TRACE(got[k].first + " trial " + std::to_string(trial));
                if (subject.windowed) {
                    ASSERT_TRUE(testing::series_identical(got[k].second, want[k].second));
                } else {
                    ASSERT_TRUE(testing::series_rounding_equal(got[k].second, want[k].second));
                }
            }
        }
    }
}

TEST(IncrementalTest, MemoHitsReturnTheVeryStoredObject) {
    const auto table = testing::with_lineage(testing::table_of_prices({1, 3, 2, 5, 4, 6}), "t");
    for (const Subject& subject : subjects()) {
        SCOPED_TRACE(subject.name);
        std::mt19937 rng(1);
        auto indicator = subject.make(rng);
        const SeriesHandle first = indicator->calculate(table);
        EXPECT_EQ(indicator->calculate(table), first);
        if (indicator->has_calculate_outputs()) {
            EXPECT_EQ(indicator->calculate_outputs(table), indicator->calculate_outputs(table));
        }
        auto longer = testing::with_lineage(testing::table_of_prices({1, 3, 2, 5, 4, 6, 7}), "t");
        EXPECT_NE(indicator->calculate(longer), first);
    }
}

TEST(IncrementalTest, OutOfRangeChangePointsCalculateInFullAndTheRowCountRecomputesNothing) {
    const auto table = testing::with_lineage(testing::make_table(random_bars(*std::make_unique<std::mt19937>(5), 40, 50)), "t");
    for (const Subject& subject : subjects()) {
        if (subject.name == std::string("EMA")) continue;
        SCOPED_TRACE(subject.name);
        std::mt19937 rng(3);
        auto indicator = subject.make(rng);
        const auto expected = flatten(full(*indicator, table));
        for (std::int64_t changed_from : {std::int64_t{0}, std::int64_t{-4}, std::int64_t{41}}) {
            indicator->clear_cache();
            (void)full(*indicator, testing::flat_table(40, 1.0));
            const auto got = flatten(indicator->update_incremental(table, changed_from));
            for (std::size_t k = 0; k < got.size(); ++k) EXPECT_TRUE(testing::series_identical(got[k].second, expected[k].second));
        }
        (void)full(*indicator, table);
        const auto same = flatten(indicator->update_incremental(table, 40));
        for (std::size_t k = 0; k < same.size(); ++k) EXPECT_TRUE(testing::series_identical(same[k].second, expected[k].second));
    }
}

TEST(IncrementalTest, EmaContinuesOnlyWithinOneLineage) {
    EMAIndicator ema(Json{{"period", 2}});
    // The first table's early rows differ from the second's: a tail update keeps
    // the stored rows, a full calculation does not.
    (void)ema.calculate(testing::with_lineage(testing::table_of_prices({10, 10, 10}), "L"));
    const SeriesHandle tail =
        ema.calculate(testing::with_lineage(testing::table_of_prices({1, 1, 1, 4}), "L", 3));
    EXPECT_TRUE(testing::series_near(*tail, {10, 10, 10, 10.0 / 3.0 + 2.0 * 4.0 / 3.0}));

    EMAIndicator other(Json{{"period", 2}});
    (void)other.calculate(testing::with_lineage(testing::table_of_prices({10, 10, 10}), "L"));
    auto unannotated = testing::table_of_prices({1, 1, 1, 4});
    unannotated.set_attribute("indicator_changed_from", 3);
    EXPECT_TRUE(testing::series_near(*other.calculate(unannotated), {1, 1, 1, 1.0 / 3.0 + 2.0 * 4.0 / 3.0}));

    EMAIndicator foreign(Json{{"period", 2}});
    (void)foreign.calculate(testing::with_lineage(testing::table_of_prices({10, 10, 10}), "L"));
    EXPECT_EQ((*foreign.calculate(testing::with_lineage(testing::table_of_prices({1, 1, 1, 4}), "M", 3)))[0], 1.0);
}

TEST(IncrementalTest, AtrAndCciTailUpdatesLeaveNoSignature) {
    const auto table = testing::with_lineage(testing::make_table(random_bars(*std::make_unique<std::mt19937>(9), 30, 20)), "t");
    ATRIndicator atr;
    CCIIndicator cci;
    for (BaseIndicator* indicator : std::initializer_list<BaseIndicator*>{&atr, &cci}) {
        (void)indicator->calculate(table);
        const auto updated = std::get<SeriesHandle>(indicator->update_incremental(table, 29));
        EXPECT_FALSE(indicator->cache_key().has_value());
        const SeriesHandle again = indicator->calculate(table);
        EXPECT_NE(again, updated);
        EXPECT_TRUE(testing::series_rounding_equal(*again, *updated));
    }
}

TEST(IncrementalTest, AdxTailBringsTheFirstMove) {
    ADXIndicator adx(Json{{"period", 3}});
    const std::vector<Bar> flat(4, Bar{5, 6, 4, 5});
    const auto first = testing::with_lineage(testing::make_table(flat), "t");
    EXPECT_TRUE(std::isnan(adx.calculate_outputs(first)->at("adx").back()));
    std::vector<Bar> moved = flat;
    moved.push_back({5, 8, 4.5, 7});
    const auto second = testing::with_lineage(testing::make_table(moved), "t", 4);
    const auto tail = std::get<OutputsHandle>(adx.update_incremental(second, 4));
    const auto reference = ADXIndicator(Json{{"period", 3}}).calculate_outputs(second);
    EXPECT_EQ(tail->at("adx").back(), 100.0);
    EXPECT_TRUE(testing::series_identical(tail->at("adx"), reference->at("adx")));
    // Stored with this table's signature: the full call is a memo hit.
    EXPECT_EQ(adx.calculate_outputs(second), tail);
}

TEST(IncrementalTest, HeldResultsNeverChangeWhileRowByRowAppendsMatchFullCalculations) {
    // Appending one row at a time outgrows the reserved room several times; a
    // result someone still holds must stay as it was when handed out.
    std::mt19937 rng(77);
    const std::vector<Bar> bars = random_bars(rng, 400, 100.0);
    for (const Subject& subject : subjects()) {
        SCOPED_TRACE(subject.name);
        std::mt19937 settings_rng(11);
        auto indicator = subject.make(settings_rng);
        std::vector<Bar> rows(bars.begin(), bars.begin() + 20);
        (void)full(*indicator, testing::with_lineage(testing::make_table(rows), "L"));
        IndicatorResult held;
        std::vector<std::pair<std::string, IndicatorSeries>> held_values;
        for (std::size_t count = 21; count <= bars.size(); ++count) {
            rows.push_back(bars[count - 1]);
            const auto table = testing::with_lineage(testing::make_table(rows), "L", static_cast<std::int64_t>(count - 1));
            IndicatorResult updated = indicator->has_update_incremental()
                                          ? indicator->update_incremental(table, static_cast<std::int64_t>(count - 1))
                                          : IndicatorResult(indicator->calculate(table));
            if (count % 50 == 0) {
                std::mt19937 reference_rng(11);
                const auto want = flatten(full(*subject.make(reference_rng), table));
                const auto got = flatten(updated);
                for (std::size_t k = 0; k < got.size(); ++k) {
                    ASSERT_TRUE(testing::series_rounding_equal(got[k].second, want[k].second)) << count;
                }
            }
            if (count % 7 == 0) {
                held = updated;
                held_values = flatten(held);
            }
        }
        ASSERT_FALSE(held_values.empty());
        const auto still = flatten(held);
        for (std::size_t k = 0; k < still.size(); ++k) EXPECT_TRUE(testing::series_identical(still[k].second, held_values[k].second));
    }
}

}  // namespace
}  // namespace tav::indicators
