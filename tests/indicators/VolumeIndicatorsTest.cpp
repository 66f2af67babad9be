// tests/indicators/VolumeIndicatorsTest.cpp
//
// On-balance volume and the UTC-daily VWAP: values, day boundaries, settings,
// and the VWAP buffers that results share.
#include <chrono>
#include <memory>

#include <gtest/gtest.h>

#include "CandleTables.hpp"
#include "core/Errors.hpp"
#include "core/TimeZones.hpp"
#include "indicators/OBVIndicator.hpp"
#include "indicators/VWAPIndicator.hpp"

namespace tav::indicators {
namespace {

using core::Json;
using core::UtcTime;
using testing::NaN;
using namespace std::chrono_literals;

struct VolumeBar {
    UtcTime time;
    double high, low, close, volume;
};

core::CandleSeries volume_table(const std::vector<VolumeBar>& bars) {
    core::CandleSeries table;
    for (const VolumeBar& bar : bars) table.append(bar.time, bar.close, bar.high, bar.low, bar.close, bar.volume);
    return table;
}

UtcTime utc(std::chrono::sys_days day, std::chrono::minutes time_of_day) { return UtcTime(day + time_of_day); }

constexpr std::chrono::sys_days DAY = std::chrono::sys_days(std::chrono::year(2026) / 3 / 10);

TEST(OBVIndicator, AddsVolumeOnRisesSubtractsOnFallsAndKeepsItOnEqualCloses) {
    auto table = volume_table({{testing::minute(0), 10, 10, 10, 5},
                               {testing::minute(1), 11, 11, 11, 7},
                               {testing::minute(2), 11, 11, 11, 3},
                               {testing::minute(3), 10, 10, 10, 2}});
    OBVIndicator obv;
    EXPECT_TRUE(testing::series_identical(*obv.calculate(table), {0, 7, 7, 5}));
    EXPECT_EQ(obv.display_name(), "OBV");
    EXPECT_EQ(obv.pane_type(), "pane");
    EXPECT_EQ(obv.color(), "#A78BFA");
}

TEST(OBVIndicator, AMissingVolumePoisonsEveryLaterRowEvenOnAnUnchangedClose) {
    auto table = volume_table({{testing::minute(0), 10, 10, 10, 5},
                               {testing::minute(1), 10, 10, 10, NaN},
                               {testing::minute(2), 12, 12, 12, 4}});
    OBVIndicator obv;
    EXPECT_TRUE(testing::series_identical(*obv.calculate(table), {0, NaN, NaN}));
}

TEST(VolumeIndicators, NeedTheVolumeColumnButNotForAnEmptyTable) {
    const auto no_volume = testing::table_of_prices({1, 2, 3});
    OBVIndicator obv;
    VWAPIndicator vwap;
    EXPECT_THROW((void)obv.calculate(no_volume), core::KeyError);
    EXPECT_THROW((void)vwap.calculate(no_volume), core::KeyError);
    EXPECT_THROW((void)obv.update_incremental(no_volume, 1), core::KeyError);
    EXPECT_TRUE(obv.calculate(core::CandleSeries())->empty());
    EXPECT_TRUE(vwap.calculate(core::CandleSeries())->empty());
}

TEST(utc_session_keys, CutEachInstantToItsUtcMidnight) {
    const std::vector<UtcTime> times{utc(DAY, 0min), utc(DAY, 23h + 59min) + 999999us, utc(DAY + std::chrono::days(1), 0min),
                                     UtcTime(-1us)};
    EXPECT_EQ(utc_session_keys(times),
              (std::vector<UtcTime>{UtcTime(DAY), UtcTime(DAY), UtcTime(DAY + std::chrono::days(1)),
                                    UtcTime(std::chrono::sys_days(std::chrono::year(1969) / 12 / 31))}));
}

TEST(VWAPIndicator, RestartsAtUtcMidnight) {
    // hlc3 of (12, 9, 9) is 10, of (21, 18, 21) is 20, of (33, 27, 30) is 30.
    auto table = volume_table({{utc(DAY, 23h + 58min), 12, 9, 9, 1},
                               {utc(DAY, 23h + 59min), 21, 18, 21, 3},
                               {utc(DAY + std::chrono::days(1), 0min), 33, 27, 30, 2}});
    VWAPIndicator vwap;
    EXPECT_TRUE(testing::series_near(*vwap.calculate(table), {10, (10 * 1 + 20 * 3) / 4.0, 30}));
}

TEST(VWAPIndicator, GroupsZonedStampsByTheirUtcDayNotTheirLocalDay) {
    const date::time_zone* kolkata = core::find_zone("Asia/Kolkata");
    ASSERT_NE(kolkata, nullptr);
    const auto at = [&](std::chrono::hours local_hour) {
        return UtcTime(*core::local_to_utc(std::chrono::local_days(std::chrono::year(2026) / 3 / 10) + local_hour,
                                          *kolkata, core::LocalTimePolicy::REJECT));
    };
    // 04:00 and 06:00 on one Kolkata day are 22:30 and 00:30 UTC on two days;
    // 06:00 and 07:00 share their UTC day.
    auto table = volume_table({{at(4h), 10, 10, 10, 1}, {at(6h), 20, 20, 20, 1}, {at(7h), 40, 40, 40, 1}});
    VWAPIndicator vwap;
    EXPECT_TRUE(testing::series_near(*vwap.calculate(table), {10, 20, 30}));
}

TEST(VWAPIndicator, WaitsForTheDaysFirstVolumeAndLetsANaNPriceSpoilOnlyItsDay) {
    auto table = volume_table({{utc(DAY, 1min), 10, 10, 10, 0},
                               {utc(DAY, 2min), 12, 12, 12, 0},
                               {utc(DAY, 3min), 14, 14, 14, 2},
                               {utc(DAY, 4min), 16, 16, NaN, 1},
                               {utc(DAY, 5min), 18, 18, 18, 1},
                               {utc(DAY + std::chrono::days(1), 1min), 20, 20, 20, 1}});
    VWAPIndicator vwap(Json{{"price_source", "close"}});
    EXPECT_TRUE(testing::series_identical(*vwap.calculate(table), {NaN, NaN, 14, NaN, NaN, 20}));
}

TEST(VWAPIndicator, OneRowIsItsTypicalPriceAndTheNameShowsTheSource) {
    auto table = volume_table({{utc(DAY, 0min), 12, 6, 9, 5}});
    VWAPIndicator vwap;
    EXPECT_EQ((*vwap.calculate(table))[0], (12.0 + 6.0 + 9.0) / 3.0);
    EXPECT_EQ(vwap.display_name(), "VWAP (hlc3, UTC daily)");
    EXPECT_EQ(vwap.pane_type(), "overlay");
    EXPECT_EQ(vwap.color(), "#22D3EE");

    struct Case {
        Json settings;
        const char* name;
    };
    for (const Case& c : {Case{Json{{"price_source", "close"}}, "VWAP (close, UTC daily)"},
                          Case{Json{{"price_source", "OHLC4"}}, "VWAP (ohlc4, UTC daily)"},
                          Case{Json{{"price_source", ""}}, "VWAP (close, UTC daily)"},
                          Case{Json{{"price_source", "typical"}}, "VWAP (close, UTC daily)"}}) {
        EXPECT_EQ(VWAPIndicator(c.settings).display_name(), c.name) << c.settings.dump();
    }
    // A settings map replaced without the key reads the default source.
    vwap.settings() = Json::object();
    EXPECT_EQ(vwap.price_source(), "hlc3");
}

//! Rows 97 minutes apart; `last_shift` is added to the last row's prices.
core::CandleSeries growing_table(std::size_t rows, double last_shift = 0.0) {
    std::vector<VolumeBar> bars;
    for (std::size_t i = 0; i < rows; ++i) {
        const double price = 100.0 + static_cast<double>(i % 7) - static_cast<double>(i % 3) +
                             (i + 1 == rows ? last_shift : 0.0);
        bars.push_back({utc(DAY, std::chrono::minutes(97 * i)), price + 1, price - 1, price,
                        static_cast<double>(1 + i % 4)});
    }
    return testing::with_lineage(volume_table(bars), "lineage");
}

TEST(VWAPIndicator, BuffersDoubleAsRowsArriveAndMatchAFullCalculation) {
    VWAPIndicator fifteen;
    (void)fifteen.calculate(growing_table(15));
    EXPECT_EQ(fifteen.buffer_capacity(), 16u);

    VWAPIndicator vwap;
    SeriesHandle result = vwap.calculate(growing_table(16));
    EXPECT_EQ(vwap.buffer_capacity(), 32u);
    // The result is the values buffer itself, not a copy of it.
    EXPECT_EQ(result->capacity(), 32u);
    for (std::size_t rows = 17; rows <= 40; ++rows) {
        result.reset();  // the caller has used the previous result
        result = std::get<SeriesHandle>(vwap.update_incremental(growing_table(rows), static_cast<std::int64_t>(rows - 1)));
        EXPECT_EQ(vwap.buffer_capacity(), rows <= 32 ? 32u : 64u) << rows;
        EXPECT_EQ(vwap.buffer_length(), rows);
        VWAPIndicator full;
        ASSERT_TRUE(testing::series_identical(*result, *full.calculate(growing_table(rows)))) << rows;
    }
}

TEST(VWAPIndicator, AnEarlierResultStaysReadableAndUnchangedAfterTheBuffersGrow) {
    VWAPIndicator vwap;
    SeriesHandle at_sixteen = vwap.calculate(growing_table(16));
    const IndicatorSeries copy_at_sixteen = *at_sixteen;
    SeriesHandle previous = at_sixteen;
    for (std::size_t rows = 17; rows <= 33; ++rows) {
        SeriesHandle next =
            std::get<SeriesHandle>(vwap.update_incremental(growing_table(rows), static_cast<std::int64_t>(rows - 1)));
        EXPECT_NE(next.get(), previous.get()) << "a held result must not be rewritten";
        EXPECT_EQ(next->size(), rows);
        previous = next;
    }
    EXPECT_EQ(vwap.buffer_capacity(), 64u);
    EXPECT_TRUE(testing::series_identical(*at_sixteen, copy_at_sixteen));

    // Revising the last row leaves a held result of the same length untouched too.
    const auto revised = growing_table(33, 5.0);
    const IndicatorSeries before = *previous;
    const SeriesHandle after = std::get<SeriesHandle>(vwap.update_incremental(revised, 32));
    EXPECT_TRUE(testing::series_identical(*previous, before));
    EXPECT_NE((*after)[32], before[32]);
}

TEST(VWAPIndicator, ATailUpdateAfterTheSourceChangedCalculatesInFull) {
    VWAPIndicator vwap;
    (void)vwap.calculate(growing_table(20));
    vwap.settings()["price_source"] = "close";
    const SeriesHandle result = std::get<SeriesHandle>(vwap.update_incremental(growing_table(21), 20));
    VWAPIndicator full(Json{{"price_source", "close"}});
    EXPECT_TRUE(testing::series_identical(*result, *full.calculate(growing_table(21))));
}

}  // namespace
}  // namespace tav::indicators
