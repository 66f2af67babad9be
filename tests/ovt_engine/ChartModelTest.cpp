// Tests of the chart model's counters, canonical times and synthetic candles.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "core/CandleSeries.hpp"
#include "core/Errors.hpp"
#include "core/Log.hpp"
#include "ovt_engine/core/ChartModel.hpp"
#include "ovt_engine/core/DirtyFlag.hpp"
#include "ovt_engine/core/synthetic_data.hpp"
#include "storage/replay_timezone.hpp"

namespace tav::ovt_engine {
namespace {

using namespace std::chrono;

const core::UtcTime DAY = sys_days{year{2024} / January / 1};

Candle candle(std::int64_t index, double close = 1.1, std::optional<double> volume = std::nullopt) {
    return Candle{index, DAY + minutes{index}, 1.1, 1.2, 1.0, close, volume};
}

struct Counters {
    std::uint64_t revision, ohlc, time, structure, replacement;
    std::optional<std::size_t> last_changed;
    friend bool operator==(const Counters&, const Counters&) = default;
};

Counters counters(const ChartModel& model) {
    return {model.revision(),           model.ohlc_revision(),        model.time_revision(),
            model.structure_revision(), model.replacement_revision(), model.last_changed_index()};
}

ChartModel two_candles() {
    ChartModel model;
    model.append_candle(candle(0));
    model.append_candle(candle(1));
    return model;
}

TEST(ChartModel, AppendAdvancesEverythingButReplacement) {
    const ChartModel model = two_candles();
    EXPECT_EQ(counters(model), (Counters{2, 2, 2, 2, 0, 1}));
    EXPECT_EQ(model.candle_count(), 2U);
    EXPECT_EQ(model.latest_candle(), candle(1));
}

TEST(ChartModel, UpdateAdvancesOnlyTheCountersOfWhatChanged) {
    struct Case {
        const char* name;
        Candle update;
        bool changed;
        Counters after;  // from {2, 2, 2, 2, 0, 1}
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    Candle later_time = candle(1);
    later_time.timestamp += seconds{30};
    Candle other_index = candle(1);
    other_index.index = 7;
    const Case cases[] = {
        {"equal", candle(1), false, {2, 2, 2, 2, 0, 1}},
        {"volume only", candle(1, 1.1, 5.0), true, {3, 2, 2, 2, 0, 1}},
        {"NaN volume", candle(1, 1.1, nan), true, {3, 2, 2, 2, 0, 1}},
        {"close", candle(1, 1.15), true, {3, 3, 2, 2, 0, 1}},
        {"time only", later_time, true, {3, 2, 3, 2, 0, 1}},
        {"index only", other_index, true, {3, 2, 3, 2, 0, 1}},
    };
    for (const auto& c : cases) {
        ChartModel model = two_candles();
        EXPECT_EQ(model.update_latest_candle(c.update), c.changed) << c.name;
        EXPECT_EQ(counters(model), c.after) << c.name;
        EXPECT_EQ(model.candle_count(), 2U) << c.name;
    }
}

TEST(ChartModel, NanVolumeCountsAsAChangeEveryTime) {
    ChartModel model = two_candles();
    const Candle with_nan = candle(1, 1.1, std::numeric_limits<double>::quiet_NaN());
    EXPECT_TRUE(model.update_latest_candle(with_nan));
    EXPECT_TRUE(model.update_latest_candle(with_nan));
    EXPECT_EQ(model.revision(), 4U);
}

TEST(ChartModel, EveryModelObjectHasItsOwnSerial) {
    ChartModel first;
    ChartModel second;
    const ChartModel copy = first;
    EXPECT_NE(first.serial(), second.serial());
    EXPECT_NE(copy.serial(), first.serial());
    const std::uint64_t before = first.serial();
    first.clear();
    EXPECT_EQ(first.serial(), before);
}

TEST(ChartModel, UpdateOnAnEmptyModelFails) {
    ChartModel model;
    try {
        (void)model.update_latest_candle(candle(0));
        FAIL() << "no error";
    } catch (const core::IndexError& error) {
        EXPECT_STREQ(error.what(), "Cannot update latest candle on an empty ChartModel.");
    }
    EXPECT_THROW((void)model.update_latest_candle(RawCandle{0, "2024-01-01T00:00:00Z", 1, 1, 1, 1, {}}),
                 core::IndexError);
    EXPECT_EQ(counters(model), (Counters{0, 0, 0, 0, 0, std::nullopt}));
}

TEST(ChartModel, ClearAndReplacement) {
    ChartModel empty;
    empty.clear();
    EXPECT_EQ(counters(empty), (Counters{0, 0, 0, 0, 0, std::nullopt}));

    ChartModel model = two_candles();
    model.clear();
    EXPECT_EQ(counters(model), (Counters{3, 3, 3, 3, 1, std::nullopt}));
    EXPECT_EQ(model.candle_count(), 0U);

    // A replacement counts even when it installs the same series; defaults reset the identity.
    ChartModel loaded = two_candles();
    const std::vector<Candle> same{candle(0), candle(1)};
    loaded.set_candles(same, "EURUSD", "H1", "/data/eurusd.csv");
    loaded.set_candles(same);
    EXPECT_EQ(counters(loaded), (Counters{4, 4, 4, 4, 2, std::nullopt}));
    EXPECT_EQ(loaded.symbol(), "SYNTH");
    EXPECT_EQ(loaded.timeframe(), "M1");
    EXPECT_EQ(loaded.source(), "synthetic");
    EXPECT_EQ(loaded.candles().size(), 2U);
}

TEST(ChartModel, TimesBecomeCanonicalUtc) {
    const core::UtcTime ten = DAY + hours{10};
    struct Case {
        storage::TimeValue given;
        core::UtcTime stored;
    };
    const Case cases[] = {
        {core::LocalTime{DAY.time_since_epoch() + hours{12}}, DAY + hours{12}},  // naive: same wall time
        {storage::OffsetDateTime{core::LocalTime{DAY.time_since_epoch() + hours{12}}, hours{2}}, ten},
        {"2024-01-01T12:00:00+02:00", ten},
        {"2024-01-01T00:00:00Z", DAY},
        {ten, ten},
    };
    for (const auto& c : cases) {
        ChartModel model;
        model.append_candle(RawCandle{0, c.given, 1, 1, 1, 1, {}});
        EXPECT_EQ(model.candles()[0].timestamp, c.stored) << c.given.repr();
    }
}

TEST(ChartModel, NaiveTimesWarnOncePerLabel) {
    core::LogCapture log;
    ChartModel model(std::span<const Candle>{}, "SYNTH", "M1", "naive-test");
    const core::LocalTime naive{DAY.time_since_epoch()};
    model.append_candle(RawCandle{0, naive, 1, 1, 1, 1, {}});
    model.append_candle(RawCandle{1, naive + minutes{1}, 1, 1, 1, 1, {}});
    EXPECT_EQ(log.count_containing("source=OVT candle presentation.naive-test.append"), 1U);
}

TEST(ChartModel, UnreadableTimeChangesNothing) {
    ChartModel model = two_candles();
    model.set_candles(std::vector<Candle>{candle(0), candle(1)}, "EURUSD", "H1", "feed");
    const Counters before = counters(model);
    const std::vector<RawCandle> replacement{
        {0, "2024-01-01T00:00:00Z", 1, 1, 1, 1, {}},
        {1, "not a time", 1, 1, 1, 1, {}},
        {2, "2024-01-01T00:02:00Z", 1, 1, 1, 1, {}},
    };
    try {
        model.set_candles(replacement, "GBPUSD", "M5", "other");
        FAIL() << "no error";
    } catch (const storage::CanonicalTimestampError& error) {
        EXPECT_STREQ(error.what(),
                     "Invalid runtime timestamp from OVT candle presentation.other.set_candles: 'not a time'. "
                     "Expected ISO UTC datetime.");
    }
    EXPECT_THROW(model.append_candle(replacement[1]), storage::CanonicalTimestampError);
    EXPECT_THROW((void)model.update_latest_candle(replacement[1]), storage::CanonicalTimestampError);
    EXPECT_EQ(counters(model), before);
    EXPECT_EQ(model.symbol(), "EURUSD");
    EXPECT_EQ(model.timeframe(), "H1");
    EXPECT_EQ(model.source(), "feed");
    ASSERT_EQ(model.candle_count(), 2U);
    EXPECT_EQ(model.candles()[1], candle(1));
}

TEST(ChartModel, CandlesSurviveGrowthAcrossChunks) {
    ChartModel model;
    const auto candles = generate_synthetic_ohlc(3 * CandleList::CHUNK_SIZE + 5);
    for (const Candle& c : candles) {
        model.append_candle(c);
    }
    ASSERT_EQ(model.candle_count(), candles.size());
    EXPECT_TRUE(std::equal(candles.begin(), candles.end(), model.candles().begin()));
    EXPECT_LT(model.memory_bytes(), candles.size() * sizeof(Candle) + CandleList::CHUNK_SIZE * sizeof(Candle));
}

//! Rows at minutes 0.. of DAY; volume 5 except a missing one at row 2.
std::shared_ptr<const core::CandleSeries> table_of(std::size_t rows) {
    auto table = std::make_shared<core::CandleSeries>();
    for (std::size_t k = 0; k < rows; ++k) {
        const double open = 1.1 + 0.001 * static_cast<double>(k);
        table->append(DAY + minutes{k}, open, open + 0.01, open - 0.01, open + 0.002,
                      k == 2 ? std::optional<double>() : std::optional<double>(5.0));
    }
    return table;
}

//! Row k of the table as the chart shows it: index k, volume 0 where missing.
Candle row_candle(const core::CandleSeries& table, std::size_t k) {
    const core::CandleRow row = table.row(k);
    return Candle{static_cast<std::int64_t>(k), row.time, row.open, row.high, row.low, row.close,
                  row.volume.value_or(0.0)};
}

TEST(CandleList, ATableListShowsTheRowsAndHoldsOnlyWhatDiffers) {
    const auto table = table_of(6);
    CandleList list = CandleList::over_table(table, 3);
    const std::size_t empty_bytes = CandleList().memory_bytes();
    ASSERT_EQ(list.size(), 3U);
    for (std::size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(list[k], row_candle(*table, k)) << k;
        EXPECT_EQ(list.timestamp_at(k), table->times()[k]);
    }
    EXPECT_EQ(list[2].volume, 0.0);

    // The table's next row only moves the boundary; an update equal to the last changes nothing.
    list.push_back(row_candle(*table, 3));
    list.replace_back(row_candle(*table, 3));
    EXPECT_EQ(list.table_rows(), 4U);
    EXPECT_EQ(list.memory_bytes(), empty_bytes);

    // A different last candle is held from then on, and so is everything after it.
    Candle forming = row_candle(*table, 3);
    forming.close = 9.0;
    list.replace_back(forming);
    list.push_back(row_candle(*table, 4));
    EXPECT_EQ(list.table_rows(), 3U);
    ASSERT_EQ(list.size(), 5U);
    EXPECT_EQ(list[3], forming);
    EXPECT_EQ(list[4], row_candle(*table, 4));
    EXPECT_EQ(list.back(), row_candle(*table, 4));

    // Copies and held lists of the same candles are equal.
    const std::vector<Candle> shown(list.begin(), list.end());
    EXPECT_EQ(CandleList(shown), list);
    const CandleList copy = list;
    EXPECT_EQ(copy, list);
    EXPECT_EQ(copy.table(), table);
    EXPECT_THROW((void)CandleList::over_table(table, 7), core::IndexError);
    EXPECT_THROW((void)list.at(5), core::IndexError);
}

TEST(ChartModel, AModelOverATableCountsItsChangesAsAHeldOne) {
    const auto table = table_of(4);
    ChartModel shared;
    ChartModel held;
    shared.set_candles(CandleList::over_table(table, 2), "EURUSD", "M1", "feed");
    held.set_candles(std::vector<Candle>{row_candle(*table, 0), row_candle(*table, 1)}, "EURUSD", "M1", "feed");
    for (ChartModel* model : {&shared, &held}) {
        EXPECT_FALSE(model->update_latest_candle(row_candle(*table, 1)));
        model->append_candle(row_candle(*table, 2));
        EXPECT_FALSE(model->update_latest_candle(row_candle(*table, 2)));
    }
    Candle wider = row_candle(*table, 2);
    wider.high += 1.0;
    EXPECT_EQ(counters(shared), counters(held));
    EXPECT_EQ(shared.candles(), held.candles());
    EXPECT_EQ(shared.candles().table_rows(), 3U);
    EXPECT_LT(shared.memory_bytes(), held.memory_bytes());
    EXPECT_TRUE(shared.update_latest_candle(wider));
    EXPECT_TRUE(held.update_latest_candle(wider));
    EXPECT_EQ(counters(shared), counters(held));
    EXPECT_EQ(shared.candles(), held.candles());
    EXPECT_EQ(shared.candles().table_rows(), 2U);
}

TEST(Candle, DerivedValues) {
    Candle flat = candle(3, 1.1);
    EXPECT_TRUE(flat.bullish());
    flat.close = 1.0;
    EXPECT_FALSE(flat.bullish());
    EXPECT_EQ(flat.time_index(), 3);
    EXPECT_EQ(ChartModel::price_tuple(flat), (PriceTuple{1.1, 1.2, 1.0, 1.0}));
    const Candle noon{0, DAY + hours{12}, 1, 1, 1, 1, {}};
    EXPECT_EQ(noon.timestamp_label(), "2024-01-01 12:00");
    EXPECT_EQ(noon.timestamp_label("Asia/Tokyo"), "2024-01-01 21:00");
}

TEST(SyntheticData, DeterministicPerSeedAndShaped) {
    EXPECT_TRUE(generate_synthetic_ohlc(0).empty());
    EXPECT_TRUE(generate_synthetic_ohlc(-4).empty());
    const auto a = generate_synthetic_ohlc(500, 7);
    EXPECT_EQ(a, generate_synthetic_ohlc(500, 7));
    EXPECT_NE(a, generate_synthetic_ohlc(500, 8));
    EXPECT_EQ(a[0].open, 1.1);
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].index, static_cast<std::int64_t>(i));
        EXPECT_EQ(a[i].timestamp, DAY + minutes{i});
        EXPECT_FALSE(a[i].volume.has_value());
        EXPECT_GE(a[i].high, std::max(a[i].open, a[i].close));
        EXPECT_LE(a[i].low, std::min(a[i].open, a[i].close));
        EXPECT_GE(a[i].low, 0.0001);
        if (i > 0) {
            EXPECT_EQ(a[i].open, a[i - 1].close);
        }
    }
}

TEST(DirtyFlag, BitsAndUnion) {
    EXPECT_EQ(static_cast<std::uint32_t>(DirtyFlag::BACKGROUND), 1U);
    EXPECT_EQ(static_cast<std::uint32_t>(DirtyFlag::DRAWING_PREVIEW), 1U << 15);
    DirtyFlag all = DirtyFlag::NONE;
    for (int bit = 0; bit < 16; ++bit) {
        all |= static_cast<DirtyFlag>(1U << bit);
    }
    EXPECT_EQ(all, DirtyFlag::FULL);
    const DirtyFlag some = DirtyFlag::CANDLES | DirtyFlag::AXIS;
    EXPECT_TRUE(has_any(some, DirtyFlag::AXIS | DirtyFlag::GRID));
    EXPECT_FALSE(has_all(some, DirtyFlag::AXIS | DirtyFlag::GRID));
    EXPECT_EQ(~DirtyFlag::NONE, DirtyFlag::FULL);
}

}  // namespace
}  // namespace tav::ovt_engine
