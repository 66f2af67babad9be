// tests/indicators/UiIndicatorDiagnosticsTest.cpp
#include "indicators/ui/UiIndicatorDiagnostics.hpp"

#include <sstream>

#include <gtest/gtest.h>

#include "core/IsoTime.hpp"
#include "indicators/CandleTables.hpp"
#include "indicators/IndicatorManager.hpp"
#include "ui/DiagnosticsTestSupport.hpp"

namespace tav::indicators {
namespace {

struct CountingChart : IndicatorChartTarget {
    bool is_ovt_engine() const noexcept override { return true; }
    void set_indicator_data(ovt_engine::IndicatorDataList) override {}
};

std::vector<core::Json> records_named(const std::filesystem::path& file, std::string_view event) {
    std::vector<core::Json> found;
    for (const std::string& line : ui::testing::read_lines(file)) {
        core::Json record = core::parse_json(line);
        if (record.value("event", "") == event) found.push_back(std::move(record));
    }
    return found;
}

//! The three developer diagnostics in a temporary folder, on a manual clock;
//! the trace is switched on, the large-candle run and the drag profile wait for a start.
struct Diagnostics {
    static ui::PerfUiTraceOptions trace_options(const ui::testing::TempFolder& folder, ui::testing::ManualClock& clock) {
        ui::PerfUiTraceOptions options;
        options.enabled = true;
        options.log_directory = folder.path();
        options.clock = &clock;
        return options;
    }
    static ui::LargeCandleOptions large_options(const ui::testing::TempFolder& folder, ui::testing::ManualClock& clock) {
        ui::LargeCandleOptions options;
        options.enabled = true;
        options.log_path = folder.path() / "large.log";
        options.clock = &clock;
        return options;
    }
    static ui::TickUiProfilerOptions profiler_options(const ui::testing::TempFolder& folder,
                                                      ui::testing::ManualClock& clock, std::ostringstream& out) {
        ui::TickUiProfilerOptions options;
        options.clock = &clock;
        options.output = &out;
        options.artifacts = ui::DeveloperArtifactPaths(folder.path() / "artifacts");
        return options;
    }

    ui::testing::TempFolder folder;
    ui::testing::ManualClock clock;
    std::ostringstream out;
    ui::PerfUiTraceDiagnostic trace{trace_options(folder, clock)};
    ui::LargeCandleUiTimingDiagnostic large_candle{large_options(folder, clock)};
    ui::TickUiProfiler profiler{profiler_options(folder, clock, out)};
    UiIndicatorDiagnostics diagnostics{trace, large_candle, profiler};
};

TEST(UiIndicatorDiagnostics, ManagerRecordsReachTheTraceAndTheDragProfile) {
    Diagnostics all;
    const ui::testing::TempFolder& folder = all.folder;
    ui::PerfUiTraceDiagnostic& trace = all.trace;
    ui::LargeCandleUiTimingDiagnostic& large_candle = all.large_candle;
    ui::TickUiProfiler& profiler = all.profiler;
    UiIndicatorDiagnostics& diagnostics = all.diagnostics;
    EXPECT_TRUE(diagnostics.trace_on());
    EXPECT_FALSE(diagnostics.large_candle_on());  // no run open yet
    EXPECT_FALSE(diagnostics.drag_profile_on());
    ASSERT_TRUE(large_candle.begin_next_candle().has_value());
    profiler.start_drag_profile();
    EXPECT_TRUE(diagnostics.large_candle_on());
    EXPECT_TRUE(diagnostics.drag_profile_on());

    IndicatorManager manager(folder.path() / "indicators.json", false);
    manager.set_diagnostics(&diagnostics);
    manager.load_from_configs(core::Json::parse(R"([{"type": "SMA", "settings": {"period": 3}, "visible": true}])"));
    CountingChart chart;
    manager.set_chart(&chart);
    const core::CandleSeries table = testing::with_lineage(testing::flat_table(20, 10.0), "lineage");
    manager.update_indicators(&table);
    manager.invalidate_caches();

    const auto calculations = records_named(trace.log_path(), "INDICATOR_CALCULATION");
    ASSERT_EQ(calculations.size(), 1u);  // kept although it is the first of its name
    EXPECT_EQ(calculations[0].value("indicator_type", ""), "SMA");
    EXPECT_EQ(calculations[0].value("input_rows", 0), 20);
    EXPECT_EQ(calculations[0].value("changed_from", 0), -1);
    EXPECT_EQ(records_named(trace.log_path(), "INDICATOR_MATERIALIZATION").size(), 1u);
    EXPECT_EQ(records_named(trace.log_path(), "INDICATOR_SET_CHANGED").size(), 1u);
    EXPECT_EQ(profiler.drag_counts().at("indicator_data_builds"), 1);
    EXPECT_EQ(profiler.drag_timings_ms().count("indicator_data_build"), 1u);
}

TEST(UiIndicatorDiagnostics, EachEmaCalculationOfALargeCandleRunIsRecordedWithWhatItComputed) {
    Diagnostics all;
    const ui::testing::TempFolder& folder = all.folder;
    ui::LargeCandleUiTimingDiagnostic& large_candle = all.large_candle;
    UiIndicatorDiagnostics& diagnostics = all.diagnostics;

    IndicatorManager manager(folder.path() / "indicators.json", false);
    manager.set_diagnostics(&diagnostics);
    manager.load_from_configs(core::Json::parse(R"([{"type": "EMA", "settings": {"period": 5}, "visible": true}])"));
    CountingChart chart;
    manager.set_chart(&chart);
    const core::CandleSeries full = testing::flat_table(31, 10.0);
    const core::CandleSeries other = testing::flat_table(12, 11.0);
    // No run open: nothing measured or written, though the recomputation counts as the last one.
    manager.update_indicators(&other);
    ASSERT_TRUE(large_candle.begin_next_candle().has_value());
    const core::CandleSeries first = testing::with_lineage(full.slice(0, 30), "lineage");
    const core::CandleSeries grown = testing::with_lineage(full, "lineage", 30);
    manager.update_indicators(&first);
    manager.update_indicators(&grown);
    // The publication cache goes, the EMA keeps its values: the same table is a memo hit.
    manager.invalidate_caches(InvalidateOptions{false, false, true});
    manager.update_indicators(&grown);

    const auto records = records_named(large_candle.log_path(), "EMA_CALCULATION");
    ASSERT_EQ(records.size(), 3u);
    struct Expected {
        const char* mode;
        int input_rows, previous_rows, newly_revealed;
        std::optional<std::size_t> earliest;
    };
    const std::vector<Expected> expected{{"full_history", 30, 12, 18, 0},
                                         {"incremental_tail", 31, 30, 1, 30},
                                         {"cached", 31, 31, 0, std::nullopt}};
    const std::string instance = manager.indicators().front()->indicator_id();
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const core::Json& record = records[i];
        SCOPED_TRACE(expected[i].mode);
        EXPECT_EQ(record.value("calculation_mode", ""), expected[i].mode);
        EXPECT_EQ(record.value("cache_result", ""), i == 2 ? "hit" : "miss");
        EXPECT_EQ(record.value("indicator_instance_id", ""), instance);
        EXPECT_EQ(record.value("ema_period", 0), 5);
        EXPECT_EQ(record.value("input_rows", -1), expected[i].input_rows);
        EXPECT_EQ(record.value("previous_input_rows", -1), expected[i].previous_rows);
        EXPECT_EQ(record.value("newly_revealed_rows", -1), expected[i].newly_revealed);
        EXPECT_EQ(record.value("output_rows", -1), expected[i].input_rows);
        EXPECT_EQ(record.contains("latest_row_processed"), i != 2);
        if (expected[i].earliest) {
            EXPECT_EQ(record.value("earliest_row_processed", ""),
                      core::format_iso_utc(full.times()[*expected[i].earliest], core::IsoPrecision::MICROSECONDS));
        } else {
            EXPECT_FALSE(record.contains("earliest_row_processed"));
        }
        EXPECT_TRUE(record.contains("ema_elapsed_ms"));
    }
}

}  // namespace
}  // namespace tav::indicators
