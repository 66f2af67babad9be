// tests/indicators/IndicatorDiagnosticsTest.cpp
#include "indicators/IndicatorDiagnostics.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "indicators/CandleTables.hpp"
#include "indicators/IndicatorManager.hpp"

namespace tav::indicators {
namespace {

using testing::Bar;
using testing::make_table;
using testing::with_lineage;

struct NullChart : IndicatorChartTarget {
    std::size_t publications = 0;
    bool is_ovt_engine() const noexcept override { return true; }
    void set_indicator_data(ovt_engine::IndicatorDataList) override { ++publications; }
};

//! Records every hook; the clock advances one millisecond per read.
struct RecordingDiagnostics : IndicatorDiagnostics {
    struct Entry {
        std::string hook;
        std::string name;
        core::Json fields;
        std::optional<double> duration_ms;
        bool keep = false;
        std::string interaction;
    };
    bool on = true;
    int clock_reads = 0;
    std::vector<Entry> entries;

    void add(std::string hook, std::string name, core::Json fields = {}, std::optional<double> duration = {},
             bool keep = false, std::string interaction = {}) {
        entries.push_back({std::move(hook), std::move(name), std::move(fields), duration, keep, std::move(interaction)});
    }

    bool trace_on() const noexcept override { return on; }
    bool large_candle_on() const noexcept override { return on; }
    bool drag_profile_on() const noexcept override { return on; }
    double monotonic_ms() override { return static_cast<double>(++clock_reads); }

    void trace(std::string_view event, const core::Json& fields, const IndicatorTraceOptions& options) override {
        add("trace", std::string(event), fields, options.duration_ms, options.keep, std::string(options.interaction));
    }
    void indicator_set_changed(const std::vector<std::pair<std::string, bool>>& indicators) override {
        core::Json list = core::Json::array();
        for (const auto& [type, visible] : indicators) list.push_back(core::Json::array({type, visible}));
        add("set", "", list);
    }
    void large_candle_segment(std::string_view name, double duration_ms) override {
        add("segment", std::string(name), {}, duration_ms);
    }
    void large_candle_count(std::string_view name, std::int64_t amount) override {
        add("count", std::string(name), amount);
    }
    void drag_count(std::string_view name, std::int64_t amount) override {
        add("drag_count", std::string(name), amount);
    }
    void drag_timing(std::string_view name, double duration_ms) override {
        add("drag_timing", std::string(name), {}, duration_ms);
    }

    [[nodiscard]] std::vector<Entry> take(std::string_view hook, std::string_view name) const {
        std::vector<Entry> found;
        for (const Entry& entry : entries) {
            if (entry.hook == hook && entry.name == name) found.push_back(entry);
        }
        return found;
    }
};

core::CandleSeries rising_table(std::size_t rows) {
    std::vector<Bar> bars;
    bars.reserve(rows);
    for (std::size_t i = 0; i < rows; ++i) {
        const double price = 100.0 + static_cast<double>(i % 37) * 0.25;
        bars.push_back({price, price + 1.0, price - 1.0, price + 0.5});
    }
    return make_table(bars);
}

class IndicatorDiagnosticsTest : public ::testing::Test {
protected:
    IndicatorDiagnosticsTest()
        : manager(std::filesystem::temp_directory_path() / "tav_inddiag_unused" / "indicators.json", false) {
        manager.set_diagnostics(&diagnostics);
    }
    void add_two() {
        // Built straight from configs so nothing is written to the settings file.
        core::Json configs = core::Json::array();
        configs.push_back(core::Json{{"type", "ATR"}, {"settings", {{"period", 14}}}, {"visible", true}});
        configs.push_back(core::Json{{"type", "SMA"}, {"settings", {{"period", 5}}}, {"visible", false}});
        manager.load_from_configs(configs);
    }
    //! One full publication, one incremental one, then both kinds of invalidation.
    void run_sequence() {
        const core::CandleSeries full = rising_table(3001);
        const core::CandleSeries first = with_lineage(full.slice(0, 3000), "lineage");
        manager.update_indicators(&first);
        marks.push_back(diagnostics.entries.size());
        const core::CandleSeries grown = with_lineage(full, "lineage", 3000);
        manager.update_indicators(&grown);
        marks.push_back(diagnostics.entries.size());
        manager.invalidate_caches(InvalidateOptions{false, false, true});
        manager.invalidate_caches();
    }
    RecordingDiagnostics diagnostics;
    NullChart chart;
    IndicatorManager manager;
    std::vector<std::size_t> marks;
};

TEST_F(IndicatorDiagnosticsTest, PublicationsAndInvalidationsReportTheirRecords) {
    add_two();
    manager.set_chart(&chart);
    const auto set = diagnostics.take("set", "");
    ASSERT_EQ(set.size(), 1u);
    EXPECT_EQ(set[0].fields, core::Json::parse(R"([["ATR", true], ["SMA", false]])"));
    diagnostics.entries.clear();

    run_sequence();
    ASSERT_EQ(marks.size(), 2u);
    const std::vector<RecordingDiagnostics::Entry> all = diagnostics.entries;
    const std::vector<RecordingDiagnostics::Entry> full(all.begin(), all.begin() + static_cast<long>(marks[0]));
    const std::vector<RecordingDiagnostics::Entry> step(all.begin() + static_cast<long>(marks[0]),
                                                        all.begin() + static_cast<long>(marks[1]));
    const std::vector<RecordingDiagnostics::Entry> invalidations(all.begin() + static_cast<long>(marks[1]),
                                                                 all.end());
    const std::string atr_name = manager.indicators()[0]->display_name();
    const std::string sma_name = manager.indicators()[1]->display_name();

    auto of = [](const std::vector<RecordingDiagnostics::Entry>& entries, std::string_view hook,
                 std::string_view name) {
        std::vector<RecordingDiagnostics::Entry> found;
        for (const auto& entry : entries) {
            if (entry.hook == hook && entry.name == name) found.push_back(entry);
        }
        return found;
    };
    struct Expected {
        std::int64_t changed_from;
        std::size_t rows;
        std::size_t materialized;
        std::size_t reused;
        const char* mode;
    };
    const std::vector<std::pair<const std::vector<RecordingDiagnostics::Entry>*, Expected>> cases = {
        {&full, {-1, 3000, 3000, 0, "full_or_cached"}},
        {&step, {3000, 3001, 3001 - 2048, 2048, "incremental"}},
    };
    for (const auto& [entries, expected] : cases) {
        SCOPED_TRACE(expected.mode);
        const auto calculations = of(*entries, "trace", "INDICATOR_CALCULATION");
        const auto materializations = of(*entries, "trace", "INDICATOR_MATERIALIZATION");
        const auto updates = of(*entries, "trace", "INDICATOR_UPDATE");
        ASSERT_EQ(calculations.size(), 2u);
        ASSERT_EQ(materializations.size(), 2u);
        ASSERT_EQ(updates.size(), 2u);
        for (std::size_t i = 0; i < 2; ++i) {
            const std::string type = i == 0 ? "ATR" : "SMA";
            const std::string& name = i == 0 ? atr_name : sma_name;
            EXPECT_TRUE(calculations[i].keep);
            EXPECT_EQ(calculations[i].fields, (core::Json{{"indicator_type", type},
                                                          {"display_name", name},
                                                          {"input_rows", expected.rows},
                                                          {"changed_from", expected.changed_from},
                                                          {"output_count", 1}}));
            EXPECT_TRUE(materializations[i].keep);
            EXPECT_EQ(materializations[i].fields, (core::Json{{"indicator_type", type},
                                                              {"display_name", name},
                                                              {"input_rows", expected.rows},
                                                              {"output_count", 1},
                                                              {"rows_materialized", expected.materialized},
                                                              {"prefix_rows_reused", expected.reused}}));
            EXPECT_FALSE(updates[i].keep);
            EXPECT_EQ(updates[i].fields, (core::Json{{"indicator_type", type},
                                                     {"display_name", name},
                                                     {"input_rows", expected.rows},
                                                     {"update_mode", expected.mode}}));
        }
        const auto totals = of(*entries, "trace", "INDICATOR_UPDATE_TOTAL");
        ASSERT_EQ(totals.size(), 1u);
        EXPECT_FALSE(totals[0].keep);
        EXPECT_EQ(totals[0].interaction, "replay");
        ASSERT_TRUE(totals[0].duration_ms.has_value());
        EXPECT_GT(*totals[0].duration_ms, 0.0);
        EXPECT_EQ(totals[0].fields, (core::Json{{"input_rows", expected.rows},
                                                {"active_indicator_count", 2},
                                                {"indicator_types", {"ATR", "SMA"}}}));
        EXPECT_EQ(of(*entries, "segment", "indicator_result_construction_ms").size(), 2u);
        EXPECT_EQ(of(*entries, "segment", "indicator_chart_publication_ms").size(), 1u);
        EXPECT_EQ(of(*entries, "drag_count", "indicator_data_builds").size(), 2u);
        EXPECT_EQ(of(*entries, "drag_timing", "indicator_data_build").size(), 2u);
        for (const auto& entry : *entries) {
            if (entry.hook == "segment" || entry.hook == "drag_timing") {
                EXPECT_GT(entry.duration_ms.value_or(0), 0);
            }
            if (entry.hook == "drag_count") {
                EXPECT_EQ(entry.fields, 1);
            }
        }
    }

    // Preserving, then the full form; the latter also publishes the empty set.
    std::vector<std::pair<std::string, core::Json>> counts;
    for (const auto& entry : invalidations) {
        if (entry.hook == "count") counts.emplace_back(entry.name, entry.fields);
    }
    const std::vector<std::pair<std::string, core::Json>> expected_counts = {
        {"indicator_cache_invalidation_calls", 1},
        {"indicator_incremental_state_preservations", 1},
        {"indicator_cache_invalidation_calls", 1},
        {"indicator_instances_invalidated", 2},
    };
    EXPECT_EQ(counts, expected_counts);
    EXPECT_EQ(of(invalidations, "segment", "indicator_chart_publication_ms").size(), 1u);
}

TEST_F(IndicatorDiagnosticsTest, SwitchedOffGathersNothing) {
    diagnostics.on = false;
    add_two();
    manager.set_chart(&chart);
    manager.add_indicator("EMA");
    manager.set_indicator_visible(manager.indicators()[0]->indicator_id(), false);
    run_sequence();
    EXPECT_EQ(chart.publications, 3u);  // the work itself ran: two sets and the cleared chart
    EXPECT_EQ(diagnostics.clock_reads, 0);
    EXPECT_TRUE(diagnostics.entries.empty());
    std::filesystem::remove_all(std::filesystem::temp_directory_path() / "tav_inddiag_unused");
}

}  // namespace
}  // namespace tav::indicators
