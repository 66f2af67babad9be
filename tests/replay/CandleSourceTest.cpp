// Candle sources: a ready table as is, and the chart-model mirror that must
// keep earlier rows, append bursts in one go and rewrite only the forming row.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <vector>

#include "core/SeriesAttributes.hpp"
#include "ovt_engine/core/ChartModel.hpp"
#include "replay/CandleSource.hpp"
#include "replay/ChartModelCandleSource.hpp"

namespace tav::replay {
namespace {

using namespace std::chrono;

ovt_engine::Candle candle(std::int64_t index, double close, std::optional<double> volume = 10.0) {
    ovt_engine::Candle c;
    c.index = index;
    c.timestamp = core::UtcTime{minutes{index}};
    c.open = close - 1.0;
    c.high = close + 1.0;
    c.low = close - 2.0;
    c.close = close;
    c.volume = volume;
    return c;
}

std::int64_t changed_from(const core::CandleSeries& table) {
    return table.attribute(core::INDICATOR_CHANGED_FROM_ATTRIBUTE)->get<std::int64_t>();
}

TEST(DataFrameCandleSource, CurrentBarDefaultsToRowCount) {
    auto table = std::make_shared<core::CandleSeries>();
    table->append(core::UtcTime{}, 1, 2, 0.5, 1.5);
    table->append(core::UtcTime{minutes{1}}, 1, 2, 0.5, 1.5);
    EXPECT_EQ(DataFrameCandleSource(table).current_bar(), 2);
    EXPECT_EQ(DataFrameCandleSource(table, 1).current_bar(), 1);
    EXPECT_EQ(DataFrameCandleSource(nullptr).current_bar(), 0);
    EXPECT_EQ(DataFrameCandleSource(table).to_dataframe(), table);
}

TEST(ChartModelCandleSource, EmptyModelGivesEmptyTableWithVolume) {
    ovt_engine::ChartModel model;
    ChartModelCandleSource source(model);
    const auto table = source.to_dataframe();
    EXPECT_TRUE(table->empty());
    EXPECT_TRUE(table->has_volume());
    EXPECT_EQ(changed_from(*table), 0);
    EXPECT_EQ(source.current_bar(), 0);
}

TEST(ChartModelCandleSource, GrowUpdateShrinkAndClear) {
    ovt_engine::ChartModel model;
    for (int i = 0; i < 4; ++i) model.append_candle(candle(i, 100.0 + i));
    ChartModelCandleSource source(model);

    const auto first = source.to_dataframe();
    EXPECT_EQ(first->size(), 4u);
    EXPECT_EQ(changed_from(*first), 0);
    EXPECT_EQ(source.rebuild_count(), 1u);

    // The forming candle takes its last ticks, then a burst of three candles
    // opens before the next read: the closed candle's final values are
    // mirrored and the calculators continue from it.
    model.update_latest_candle(candle(3, 99.0, 25.0));
    for (int i = 4; i < 7; ++i) model.append_candle(candle(i, 100.0 + i));
    const auto grown = source.to_dataframe();
    EXPECT_EQ(grown.get(), first.get());
    EXPECT_EQ(grown->size(), 7u);
    EXPECT_EQ(changed_from(*grown), 3);
    EXPECT_EQ(grown->row(3).close, 99.0);
    EXPECT_EQ(grown->row(3).volume, 25.0);
    EXPECT_EQ(source.rebuild_count(), 1u);

    // A tick on the forming candle rewrites the last row only.
    model.update_latest_candle(candle(6, 120.0, std::nullopt));
    const auto updated = source.to_dataframe();
    EXPECT_EQ(updated.get(), first.get());
    EXPECT_EQ(changed_from(*updated), 6);
    EXPECT_EQ(updated->row(6).close, 120.0);
    EXPECT_FALSE(updated->row(6).volume.has_value());
    EXPECT_EQ(updated->row(5).close, 105.0);

    // Nothing new since: no work, same stamp.
    EXPECT_EQ(source.to_dataframe().get(), first.get());
    EXPECT_EQ(changed_from(*first), 6);

    std::vector<ovt_engine::Candle> fewer{candle(0, 50.0), candle(1, 51.0)};
    model.set_candles(std::span<const ovt_engine::Candle>(fewer));
    const auto shrunk = source.to_dataframe();
    EXPECT_EQ(shrunk->size(), 2u);
    EXPECT_EQ(shrunk->row(0).close, 50.0);
    EXPECT_EQ(changed_from(*shrunk), 0);
    EXPECT_EQ(source.rebuild_count(), 2u);

    model.clear();
    EXPECT_TRUE(source.to_dataframe()->empty());
    EXPECT_EQ(source.rebuild_count(), 3u);

    // The lineage stays the source's own throughout.
    EXPECT_EQ(source.to_dataframe()->attribute(core::INDICATOR_SOURCE_IDENTITY_ATTRIBUTE)->get<std::uint64_t>(),
              source.source_identity());
}

TEST(ChartModelCandleSource, ChangeTokenFollowsVolumeAndSourcesDiffer) {
    ovt_engine::ChartModel model;
    model.append_candle(candle(0, 100.0, 5.0));
    ChartModelCandleSource source(model);
    const IndicatorChangeToken before = source.indicator_change_token();

    // A tick that adds volume alone still moves the volume indicators.
    model.update_latest_candle(candle(0, 100.0, 9.0));
    EXPECT_NE(source.indicator_change_token(), before);
    const IndicatorChangeToken same = source.indicator_change_token();
    model.update_latest_candle(candle(0, 100.0, 9.0));
    EXPECT_EQ(source.indicator_change_token(), same);

    model.update_latest_candle(candle(0, 101.0, 9.0));
    EXPECT_NE(source.indicator_change_token(), before);

    ChartModelCandleSource other(model);
    EXPECT_NE(other.source_identity(), source.source_identity());
}

}  // namespace
}  // namespace tav::replay
