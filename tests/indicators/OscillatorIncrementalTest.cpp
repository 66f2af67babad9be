// tests/indicators/OscillatorIncrementalTest.cpp
//
// Tail updates of the oscillators and MACD against full calculations on random
// candles, the fall-backs to a full calculation, and handles that never change.
#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <random>

#include <gtest/gtest.h>

#include "CandleTables.hpp"
#include "indicators/MACDIndicator.hpp"
#include "indicators/MFIIndicator.hpp"
#include "indicators/RSIIndicator.hpp"
#include "indicators/StochasticIndicator.hpp"
#include "indicators/WilliamsRIndicator.hpp"

namespace tav::indicators {
namespace {

using core::Json;

//! Random candles with a flat stretch now and then, volumes with the odd zero.
core::CandleSeries random_table(std::mt19937& rng, std::size_t rows, double start, std::size_t first_minute = 0) {
    std::normal_distribution<double> step(0.0, 1.0);
    std::uniform_real_distribution<double> spread(0.0, 1.5);
    std::uniform_real_distribution<double> size(0.0, 100.0);
    std::uniform_int_distribution<int> die(0, 9);
    core::CandleSeries table;
    double close = start;
    for (std::size_t i = 0; i < rows; ++i) {
        const bool flat = die(rng) == 0;
        const double open = close;
        close = flat ? open : open + step(rng);
        const double high = std::max(open, close) + (flat ? 0.0 : spread(rng));
        const double low = std::min(open, close) - (flat ? 0.0 : spread(rng));
        table.append(testing::minute(static_cast<int>(first_minute + i)), open, high, low, close,
                     die(rng) == 0 ? 0.0 : size(rng));
    }
    return table;
}

//! `before` rows 0..keep-1 followed by a fresh tail.
core::CandleSeries revised(const core::CandleSeries& before, std::size_t keep, std::mt19937& rng, std::size_t tail) {
    core::CandleSeries after = before.slice(0, keep);
    const core::CandleSeries extra = random_table(rng, tail, before.closes()[keep - 1], keep);
    for (std::size_t i = 0; i < extra.size(); ++i) after.append(extra.row(i));
    return after;
}

struct OscillatorSubject {
    const char* name;
    std::function<std::unique_ptr<BaseIndicator>(std::mt19937&)> make;
};

std::vector<OscillatorSubject> oscillator_subjects() {
    const auto period = [](std::mt19937& rng) { return std::uniform_int_distribution<int>(1, 12)(rng); };
    return {
        {"RSI", [=](std::mt19937& rng) { return std::make_unique<RSIIndicator>(Json{{"period", period(rng)}}); }},
        {"STOCHASTIC",
         [=](std::mt19937& rng) {
             return std::make_unique<StochasticIndicator>(
                 Json{{"k_period", period(rng)}, {"d_period", period(rng)}, {"slowing", period(rng)}});
         }},
        {"WILLIAMS_R", [=](std::mt19937& rng) { return std::make_unique<WilliamsRIndicator>(Json{{"period", period(rng)}}); }},
        {"MFI", [=](std::mt19937& rng) { return std::make_unique<MFIIndicator>(Json{{"period", period(rng)}}); }},
        {"MACD",
         [=](std::mt19937& rng) {
             return std::make_unique<MACDIndicator>(
                 Json{{"fast_period", period(rng)}, {"slow_period", period(rng)}, {"signal_period", period(rng)}});
         }},
    };
}

std::vector<std::pair<std::string, IndicatorSeries>> oscillator_flatten(const IndicatorResult& result) {
    if (const auto* series = std::get_if<SeriesHandle>(&result)) return {{"main", **series}};
    const auto& outputs = *std::get<OutputsHandle>(result);
    std::vector<std::pair<std::string, IndicatorSeries>> all;
    for (std::size_t k = 0; k < outputs.size(); ++k) all.emplace_back(outputs.keys()[k], outputs.series(k));
    return all;
}

IndicatorResult oscillator_full(BaseIndicator& indicator, const core::CandleSeries& table) {
    if (indicator.has_calculate_outputs()) return indicator.calculate_outputs(table);
    return indicator.calculate(table);
}

::testing::AssertionResult same_outputs(const IndicatorResult& got, const IndicatorResult& want) {
    const auto a = oscillator_flatten(got);
    const auto b = oscillator_flatten(want);
    if (a.size() != b.size()) return ::testing::AssertionFailure() << "output count differs";
    for (std::size_t k = 0; k < a.size(); ++k) {
        if (auto same = testing::series_identical(a[k].second, b[k].second); !same) return same << " in " << a[k].first;
    }
    return ::testing::AssertionSuccess();
}

TEST(OscillatorIncrementalTest, TailUpdatesEqualFullCalculationsBitForBit) {
    std::mt19937 rng(70);
    for (const OscillatorSubject& subject : oscillator_subjects()) {
        SCOPED_TRACE(subject.name);
        for (int trial = 0; trial < 120; ++trial) {
            SCOPED_TRACE(trial);
            const std::uint32_t seed = rng();
            std::mt19937 local(seed);
            std::mt19937 settings_rng(seed);
            auto incremental = subject.make(settings_rng);
            settings_rng.seed(seed);
            auto reference = subject.make(settings_rng);

            const std::size_t before_rows = std::uniform_int_distribution<std::size_t>(1, 60)(local);
            const auto before = testing::with_lineage(random_table(local, before_rows, 100.0), "L");
            const std::size_t keep = std::uniform_int_distribution<std::size_t>(1, before_rows)(local);
            const std::size_t tail = std::uniform_int_distribution<std::size_t>(0, 25)(local);
            const auto after = testing::with_lineage(revised(before, keep, local, tail), "L",
                                                     static_cast<std::int64_t>(keep));
            (void)oscillator_full(*incremental, before);
            const IndicatorResult updated = incremental->update_incremental(after, static_cast<std::int64_t>(keep));
            ASSERT_TRUE(same_outputs(updated, oscillator_full(*reference, after)));
        }
    }
}

TEST(OscillatorIncrementalTest, ReplayedRowByRowEqualsFullExceptStochasticEma) {
    std::mt19937 rng(7);
    const auto table = random_table(rng, 80, 50.0);
    for (const OscillatorSubject& subject : oscillator_subjects()) {
        SCOPED_TRACE(subject.name);
        std::mt19937 settings_rng(11);
        auto stepped = subject.make(settings_rng);
        settings_rng.seed(11);
        auto reference = subject.make(settings_rng);
        (void)oscillator_full(*stepped, table.slice(0, 1));
        IndicatorResult last;
        for (std::size_t rows = 2; rows <= table.size(); ++rows) {
            last = stepped->update_incremental(table.slice(0, rows), static_cast<std::int64_t>(rows - 1));
        }
        EXPECT_TRUE(same_outputs(last, oscillator_full(*reference, table)));
    }
    // The stochastic EMA rules differ in the warm-up and converge after it.
    const Json settings{{"k_period", 5}, {"d_period", 3}, {"slowing", 3}, {"smoothing_method", "EMA"}};
    const auto smooth = random_table(rng, 300, 50.0);
    StochasticIndicator stepped(settings);
    (void)stepped.calculate_outputs(smooth.slice(0, 1));
    OutputsHandle last;
    for (std::size_t rows = 2; rows <= smooth.size(); ++rows) {
        last = std::get<OutputsHandle>(stepped.update_incremental(smooth.slice(0, rows), static_cast<std::int64_t>(rows - 1)));
    }
    const OutputsHandle whole = StochasticIndicator(settings).calculate_outputs(smooth);
    EXPECT_NE(last->at("k")[6], whole->at("k")[6]);
    EXPECT_NEAR(last->at("k").back(), whole->at("k").back(), 1e-9);
    EXPECT_NEAR(last->at("d").back(), whole->at("d").back(), 1e-9);
}

TEST(OscillatorIncrementalTest, OutOfRangeChangePointsAndChangedSettingsCalculateInFull) {
    std::mt19937 rng(5);
    const auto table = testing::with_lineage(random_table(rng, 40, 50.0), "t");
    for (const OscillatorSubject& subject : oscillator_subjects()) {
        SCOPED_TRACE(subject.name);
        std::mt19937 settings_rng(3);
        auto indicator = subject.make(settings_rng);
        const IndicatorResult expected = oscillator_full(*indicator, table);
        for (std::int64_t changed_from : {std::int64_t{0}, std::int64_t{-4}, std::int64_t{41}}) {
            indicator->clear_cache();
            (void)oscillator_full(*indicator, testing::with_lineage(random_table(rng, 40, 10.0), "t"));
            EXPECT_TRUE(same_outputs(indicator->update_incremental(table, changed_from), expected));
        }
        // No memo at all.
        indicator->clear_cache();
        EXPECT_TRUE(same_outputs(indicator->update_incremental(table, 20), expected));

        // A memo of other parameters is never spliced onto.
        std::mt19937 other_rng(99);
        auto other = subject.make(other_rng);
        (void)oscillator_full(*other, table);
        other->settings() = indicator->settings();
        EXPECT_TRUE(same_outputs(other->update_incremental(table, 39), expected));
    }
}

TEST(OscillatorIncrementalTest, HandedOutResultsNeverChange) {
    std::mt19937 rng(17);
    const auto table = testing::with_lineage(random_table(rng, 30, 50.0), "t");
    for (const OscillatorSubject& subject : oscillator_subjects()) {
        SCOPED_TRACE(subject.name);
        std::mt19937 settings_rng(8);
        auto indicator = subject.make(settings_rng);
        const IndicatorResult held = oscillator_full(*indicator, table.slice(0, 29));
        const auto snapshot = oscillator_flatten(held);
        const IndicatorResult next = indicator->update_incremental(table, 29);
        const auto after = oscillator_flatten(held);
        for (std::size_t k = 0; k < after.size(); ++k) {
            EXPECT_TRUE(testing::series_identical(after[k].second, snapshot[k].second));
        }
        EXPECT_EQ(oscillator_flatten(next).front().second.size(), 30U);
    }
}

}  // namespace
}  // namespace tav::indicators
