// The replay candle adapter: which mutations each replay step makes, against
// a bare chart model and against the chart widget's replay operations, and
// the guard against records that run ahead of the chart.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/Errors.hpp"
#include "ovt_engine/adapters/replay_candles.hpp"
#include "ovt_engine/core/ChartModel.hpp"
#include "ovt_engine/widgets/OVTChartWidget.hpp"
#include "support/ExceptionMessage.hpp"

namespace tav::ovt_engine {
namespace {

using Operations = std::vector<std::string>;

//! The tick builder's record shape: UTC time and a plain double volume.
struct BuilderRecord {
    core::UtcTime timestamp;
    double open = 0.0;
    double high = 0.0;
    double low = 0.0;
    double close = 0.0;
    double volume = 0.0;
};

BuilderRecord record(int k, double close) {
    return BuilderRecord{core::UtcTime{std::chrono::minutes(k)}, 1.0, std::max(1.0, close) + 0.1,
                         std::min(1.0, close) - 0.1, close, static_cast<double>(k)};
}

std::vector<BuilderRecord> series(int count) {
    std::vector<BuilderRecord> records;
    for (int k = 0; k < count; ++k) {
        records.push_back(record(k, 1.0 + k * 0.01));
    }
    return records;
}

ChartModel model_with(int count) {
    ChartModel model;
    const auto records = series(count);
    append_seed_candles(model, std::span<const BuilderRecord>(records));
    return model;
}

TEST(ReplayCandlesTest, NewestRecordsMakeOneOrTwoMutations) {
    {
        ChartModel model;
        const auto records = series(5);
        EXPECT_EQ(apply_candle_records_to_chart_model(model, std::span<const BuilderRecord>(records)),
                  (Operations{"append"}));
        ASSERT_EQ(model.candle_count(), 1U);
        EXPECT_EQ(model.candles()[0].index, 0);
        EXPECT_DOUBLE_EQ(model.candles()[0].close, records[4].close);
    }
    {
        ChartModel model = model_with(3);
        auto records = series(3);
        records[2].close = 1.5;
        EXPECT_EQ(apply_candle_records_to_chart_model(model, std::span<const BuilderRecord>(records)),
                  (Operations{"update"}));
        EXPECT_EQ(model.candle_count(), 3U);
        EXPECT_EQ(model.candles()[2].index, 2);
        EXPECT_DOUBLE_EQ(model.candles()[2].close, 1.5);
    }
    {
        ChartModel model = model_with(3);
        auto records = series(4);
        records[2].close = 1.7;  // the bar that just completed, with its final close
        EXPECT_EQ(apply_candle_records_to_chart_model(model, std::span<const BuilderRecord>(records)),
                  (Operations{"update", "append"}));
        ASSERT_EQ(model.candle_count(), 4U);
        EXPECT_DOUBLE_EQ(model.candles()[2].close, 1.7);
        EXPECT_EQ(model.candles()[3].index, 3);
    }
    {
        // The candle replay's road: the last two projection rows and the full length.
        const auto all = series(10);
        const std::span<const BuilderRecord> tail(all.data() + 8, 2);
        ChartModel nine = model_with(9);
        EXPECT_EQ(apply_candle_records_to_chart_model(nine, tail, 10), (Operations{"update", "append"}));
        EXPECT_EQ(nine.candle_count(), 10U);
        ChartModel ten = model_with(10);
        EXPECT_EQ(apply_candle_records_to_chart_model(ten, tail, 10), (Operations{"update"}));
        EXPECT_EQ(ten.candle_count(), 10U);
    }
    {
        ChartModel model = model_with(2);
        const auto revision = model.revision();
        EXPECT_TRUE(apply_candle_records_to_chart_model(model, std::span<const BuilderRecord>()).empty());
        apply_candle_records(model, std::span<const BuilderRecord>(), nullptr);
        EXPECT_EQ(model.revision(), revision);
    }
}

TEST(ReplayCandlesTest, RecordsRunningAheadNeverGiveACompletedBarAnotherBarsValues) {
    // The whole series, three ahead: the latest chart candle gets its own record, the
    // missing ones are appended in order.
    ChartModel model = model_with(3);
    auto records = series(6);
    records[2].close = 1.9;
    EXPECT_EQ(apply_candle_records_to_chart_model(model, std::span<const BuilderRecord>(records)),
              (Operations{"update", "append", "append", "append"}));
    ASSERT_EQ(model.candle_count(), 6U);
    for (std::size_t k = 0; k < 6; ++k) {
        EXPECT_EQ(model.candles()[k].timestamp, records[k].timestamp) << k;
        EXPECT_DOUBLE_EQ(model.candles()[k].close, records[k].close) << k;
        EXPECT_EQ(model.candles()[k].index, static_cast<std::int64_t>(k));
    }

    // Only the last two of a series three ahead: they do not reach the chart's latest
    // candle, so nothing changes.
    ChartModel short_model = model_with(3);
    const auto before = short_model.candles();
    const std::span<const BuilderRecord> tail(records.data() + 4, 2);
    EXPECT_EQ(test_support::message_of<core::ValueError>(
                  [&] { apply_candle_records(short_model, tail, nullptr, 6); }),
              "Candle records reach 6 candles but the chart holds 3 and the records passed do not reach back to "
              "its latest candle.");
    EXPECT_EQ(short_model.candles(), before);
}

TEST(ReplayCandlesTest, RecordFieldsAndVolumes) {
    const CandleRecord without_volume{"2024-01-01T00:05:00", 1.0, 2.0, 0.5, 1.5, std::nullopt};
    const RawCandle candle = candle_from_record(without_volume, 7);
    EXPECT_EQ(candle.index, 7);
    EXPECT_EQ(candle.volume, 0.0);
    EXPECT_DOUBLE_EQ(candle.high, 2.0);
    // The time passes on unchanged; the model makes it canonical when it stores it.
    ASSERT_NE(candle.timestamp.get_if<std::string>(), nullptr);
    EXPECT_EQ(*candle.timestamp.get_if<std::string>(), "2024-01-01T00:05:00");

    BuilderRecord seeded = record(0, 1.0);
    seeded.volume = std::numeric_limits<double>::quiet_NaN();
    ASSERT_TRUE(candle_from_record(seeded, 0).volume.has_value());
    EXPECT_TRUE(std::isnan(*candle_from_record(seeded, 0).volume));

    const auto records = series(3);
    const auto candles = candles_from_records(std::span<const BuilderRecord>(records));
    ASSERT_EQ(candles.size(), 3U);
    EXPECT_EQ(candles[2].index, 2);

    core::CandleSeries table;
    table.append(core::UtcTime{std::chrono::minutes(1)}, 1.0, 1.2, 0.9, 1.1);
    table.append(core::UtcTime{std::chrono::minutes(2)}, 1.1, 1.3, 1.0, 1.2);
    const auto from_table = candles_from_dataframe(&table);
    ASSERT_EQ(from_table.size(), 2U);
    EXPECT_EQ(from_table[1].index, 1);
    EXPECT_EQ(from_table[1].volume, 0.0);
    EXPECT_TRUE(candles_from_dataframe(nullptr).empty());
}

TEST(ReplayCandlesTest, ChartWidgetMutatesThroughItsReplayOperations) {
    ChartAppearanceManager manager;
    OVTChartWidget widget(nullptr, false, ChartCallbacks{}, &manager, PipelineOptions{false, false});
    const auto seeds = series(3);
    const auto candles = candles_from_records(std::span<const BuilderRecord>(seeds));
    widget.replace_replay_candles(std::span<const RawCandle>(candles), 1);
    widget.reset_publication_metrics();

    const auto records = series(4);
    std::vector<BuilderRecord> ticked = records;
    ticked[3].close = 1.6;
    apply_candle_records(widget, std::span<const BuilderRecord>(records), nullptr);
    apply_candle_records(widget, std::span<const BuilderRecord>(ticked), nullptr);
    const PublicationMetrics metrics = widget.publication_metrics();
    EXPECT_EQ(metrics.replay_model_mutations, 3);
    EXPECT_EQ(metrics.immediate_update_requests + metrics.scheduler_update_requests, 0);
    EXPECT_EQ(widget.candle_count(), 4U);
    EXPECT_DOUBLE_EQ(widget.latest_candle()->close, 1.6);
}

}  // namespace
}  // namespace tav::ovt_engine
