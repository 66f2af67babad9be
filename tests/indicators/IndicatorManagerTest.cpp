// tests/indicators/IndicatorManagerTest.cpp
#include "indicators/IndicatorManager.hpp"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>

#include <gtest/gtest.h>

#include "core/Errors.hpp"
#include "indicators/CandleTables.hpp"
#include "indicators/EMAIndicator.hpp"
#include "indicators/SMAIndicator.hpp"

namespace tav::indicators {
namespace {

namespace fs = std::filesystem;
using testing::Bar;
using testing::make_table;
using testing::with_lineage;

struct RecordingChart : IndicatorChartTarget {
    bool engine = true;
    std::vector<ovt_engine::IndicatorDataList> published;

    bool is_ovt_engine() const noexcept override { return engine; }
    void set_indicator_data(ovt_engine::IndicatorDataList data) override { published.push_back(std::move(data)); }
    [[nodiscard]] const std::vector<ovt_engine::IndicatorData>& last() const { return *published.back(); }
};

class TempFolder {
public:
    TempFolder() {
        std::random_device device;
        path_ = fs::temp_directory_path() / ("tav_indmgr_" + std::to_string(device()) + std::to_string(device()));
        fs::create_directories(path_);
    }
    ~TempFolder() {
        std::error_code error;
        fs::remove_all(path_, error);
    }
    [[nodiscard]] const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

//! Rows whose prices wander, so every calculator gives varying values.
core::CandleSeries wandering_table(std::size_t rows) {
    std::vector<Bar> bars;
    bars.reserve(rows);
    double price = 100.0;
    for (std::size_t i = 0; i < rows; ++i) {
        const double step = std::sin(static_cast<double>(i) * 0.37) * 0.8 + std::cos(static_cast<double>(i) * 0.11);
        const double open = price;
        price += step;
        bars.push_back({open, std::max(open, price) + 0.5, std::min(open, price) - 0.5, price});
    }
    return make_table(bars);
}

class IndicatorManagerTest : public ::testing::Test {
protected:
    IndicatorManagerTest() : manager(folder.path() / "Config" / "indicators.json", false) {
        manager.set_chart(&chart);
        chart.published.clear();
    }
    //! What a new manager with the same configuration publishes for `table` calculated in full.
    ovt_engine::IndicatorDataList full_calculation(const core::CandleSeries& table,
                                                   std::optional<std::int64_t> current_bar = std::nullopt) {
        IndicatorManager reference(folder.path() / "reference.json", false);
        RecordingChart reference_chart;
        reference.set_chart(&reference_chart);
        reference.load_from_configs(manager.to_configs());
        core::CandleSeries plain = table;
        plain.attributes().clear();
        reference.update_indicators(&plain, current_bar);
        return reference_chart.published.back();
    }

    TempFolder folder;
    IndicatorManager manager;
    RecordingChart chart;
};

TEST_F(IndicatorManagerTest, RegistersTheNineteenTypesInOrderAndRefusesUnknownTypes) {
    const std::vector<std::string> expected{"EMA",    "RSI",      "ATR",         "MACD",
                                            "STOCHASTIC", "WILLIAMS_R", "CCI",   "SMA",
                                            "WMA",    "VWMA",     "BOLLINGER_BANDS", "DONCHIAN_CHANNEL",
                                            "KELTNER_CHANNEL", "VWAP", "OBV",     "MFI",
                                            "ADX",    "SUPERTREND", "ICHIMOKU"};
    EXPECT_EQ(manager.registered_types(), expected);
    EXPECT_THROW((void)manager.add_indicator("FOO"), core::KeyError);
    EXPECT_TRUE(manager.indicators().empty());
    EXPECT_FALSE(fs::exists(manager.path()));
}

TEST_F(IndicatorManagerTest, NewIndicatorsTakeTheColourRotation) {
    const std::string first = manager.add_indicator("EMA").color();
    const std::string second = manager.add_indicator("EMA").color();
    const std::string third = manager.add_indicator("EMA").color();
    EXPECT_EQ(first, "#FACC15");
    EXPECT_EQ(second, "#38BDF8");
    EXPECT_EQ(third, "#A78BFA");
    EXPECT_EQ(manager.add_indicator("SMA").color(), "#FB7185");
    EXPECT_EQ(manager.add_indicator("RSI").color(), "#38BDF8");
    EXPECT_EQ(manager.add_indicator("ATR").color(), "#F97316");
    BaseIndicator& given = manager.add_indicator("EMA", core::Json{{"color", "#123456"}});
    EXPECT_EQ(given.color(), "#123456");
    EXPECT_EQ(given.settings()["width"], 2);
    EXPECT_EQ(given.settings()["style"], "solid");
}

TEST_F(IndicatorManagerTest, SettingsFileHoldsTheListAndReadsBack) {
    manager.add_indicator("EMA", core::Json{{"period", 20}});
    manager.add_indicator("RSI");
    const core::Json document = core::parse_json(read_text(manager.path()));
    EXPECT_EQ(document["version"], 1);
    ASSERT_EQ(document["indicators"].size(), 2u);
    EXPECT_EQ(document["indicators"][0]["type"], "EMA");
    EXPECT_EQ(document["indicators"][0]["period"], 20);
    EXPECT_EQ(document["indicators"][1]["type"], "RSI");
    EXPECT_EQ(read_text(manager.path()).substr(0, 17), "{\n  \"version\": 1,");
    // Written through a temporary file in the same folder: nothing else is left there.
    EXPECT_EQ(std::distance(fs::directory_iterator(manager.path().parent_path()), fs::directory_iterator()), 1);

    IndicatorManager reloaded(manager.path());
    ASSERT_EQ(reloaded.indicators().size(), 2u);
    EXPECT_EQ(reloaded.indicators()[0]->indicator_id(), manager.indicators()[0]->indicator_id());
    EXPECT_EQ(reloaded.indicators()[1]->indicator_type(), "RSI");
}

TEST_F(IndicatorManagerTest, FailedSaveReachesTheCallerAndLeavesNoPartialFile) {
    manager.add_indicator("EMA");
    const std::string before = read_text(manager.path());
    // The destination is a folder, so the final rename fails.
    IndicatorManager blocked(folder.path() / "Config", false);
    blocked.load_from_configs(manager.to_configs());
    EXPECT_THROW(blocked.save_settings(), std::exception);
    EXPECT_EQ(std::distance(fs::directory_iterator(manager.path().parent_path()), fs::directory_iterator()), 1);
    EXPECT_EQ(read_text(manager.path()), before);
}

TEST_F(IndicatorManagerTest, UnusableSettingsFilesGiveAnEmptyList) {
    fs::create_directories(manager.path().parent_path());
    for (const std::string content : {"not json", "[1, 2]", "{\"version\": 1, \"indicators\": 5}", ""}) {
        manager.load_from_configs(core::Json::array({EMAIndicator().to_config()}));
        std::ofstream(manager.path(), std::ios::trunc) << content;
        manager.load_settings();
        EXPECT_TRUE(manager.indicators().empty()) << content;
    }
    manager.load_from_configs(core::Json::array({EMAIndicator().to_config()}));
    fs::remove(manager.path());
    manager.load_settings();
    EXPECT_TRUE(manager.indicators().empty());
}

TEST_F(IndicatorManagerTest, LoadFromConfigsSkipsUnregisteredTypes) {
    EMAIndicator ema(core::Json{{"period", 9}});
    SMAIndicator sma;
    manager.load_from_configs(core::Json::array(
        {ema.to_config(), core::Json{{"type", "FOO"}, {"settings", core::Json::object()}}, sma.to_config(), 7}));
    ASSERT_EQ(manager.indicators().size(), 2u);
    EXPECT_EQ(manager.indicators()[0]->indicator_id(), ema.indicator_id());
    EXPECT_EQ(manager.indicators()[0]->period(), 9);
    EXPECT_EQ(manager.indicators()[1]->indicator_type(), "SMA");
    EXPECT_FALSE(fs::exists(manager.path()));  // loading does not save
}

TEST(SavedIndicatorConfigs, TakesTheFirstNonEmptyList) {
    const core::Json one = core::Json::array({core::Json{{"type", "EMA"}}});
    EXPECT_EQ(saved_indicator_configs(core::Json{{"indicators", core::Json::array()}, {"indicator_settings", one}}),
              one);
    EXPECT_EQ(saved_indicator_configs(core::Json{{"indicators", one}, {"indicator_settings", 3}}), one);
    EXPECT_EQ(saved_indicator_configs(core::Json{{"indicators", "x"}}), core::Json::array());
    EXPECT_EQ(saved_indicator_configs(core::Json::array()), core::Json::array());
}

TEST_F(IndicatorManagerTest, ListChangesReportTheIndicatorSet) {
    std::vector<std::vector<std::string>> reports;
    manager.set_indicator_set_observer([&](const std::vector<std::string>& ids) { reports.push_back(ids); });
    const std::string id = manager.add_indicator("EMA").indicator_id();
    manager.update_indicator_settings(id, core::Json{{"period", 4}});
    manager.set_indicator_visible(id, false);
    manager.remove_indicator(id);
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(reports[0], std::vector<std::string>{id});
    EXPECT_EQ(reports[1], std::vector<std::string>{id});
    EXPECT_TRUE(reports[2].empty());
}

TEST_F(IndicatorManagerTest, OperationsOnUnknownIdsDoNothing) {
    const core::CandleSeries table = with_lineage(wandering_table(50), "lineage");
    manager.load_from_configs(core::Json::array({EMAIndicator().to_config()}));
    manager.update_indicators(&table);
    ASSERT_EQ(chart.published.size(), 1u);
    manager.set_indicator_visible("missing", false);
    manager.update_indicator_settings("missing", core::Json{{"period", 3}});
    manager.remove_indicator("missing");
    manager.update_indicators(&table);
    EXPECT_EQ(chart.published.size(), 1u);
    EXPECT_FALSE(fs::exists(manager.path()));
    EXPECT_EQ(manager.find_indicator("missing"), nullptr);
}

TEST_F(IndicatorManagerTest, EmptyListPublishesTheEmptySetOnce) {
    const core::CandleSeries table = with_lineage(wandering_table(10), "lineage");
    manager.update_indicators(&table);
    manager.update_indicators(&table);
    ASSERT_EQ(chart.published.size(), 1u);
    EXPECT_TRUE(chart.last().empty());
}

TEST_F(IndicatorManagerTest, EqualKeysPublishOnceAndASettingChangeRebuilds) {
    const core::CandleSeries table = with_lineage(wandering_table(100), "lineage");
    BaseIndicator& ema = manager.add_indicator("EMA", core::Json{{"period", 5}});
    manager.update_indicators(&table, 80);
    manager.update_indicators(&table, 80);
    ASSERT_EQ(chart.published.size(), 1u);
    EXPECT_EQ(chart.last()[0].values.size(), 80u);
    EXPECT_EQ(manager.runtime_metrics().full_calculations, 1u);

    // Equal settings in another insertion order are the same key.
    core::Json reordered = core::Json::object();
    for (auto it = ema.settings().rbegin(); it != ema.settings().rend(); ++it) reordered[it.key()] = it.value();
    ema.settings() = reordered;
    manager.update_indicators(&table, 80);
    EXPECT_EQ(chart.published.size(), 1u);

    manager.update_indicator_settings(ema.indicator_id(), core::Json{{"period", 7}});
    manager.update_indicators(&table, 80);
    ASSERT_EQ(chart.published.size(), 2u);
    EXPECT_EQ(chart.last()[0].name, "EMA (7)");
    EXPECT_EQ(manager.runtime_metrics().full_calculations, 2u);
}

TEST_F(IndicatorManagerTest, CurrentBarBoundsThePublishedRows) {
    const core::CandleSeries table = with_lineage(wandering_table(30), "lineage");
    manager.add_indicator("SMA", core::Json{{"period", 3}});
    manager.update_indicators(&table, 500);
    EXPECT_EQ(chart.last()[0].values.size(), 30u);
    manager.update_indicators(&table, 0);
    EXPECT_TRUE(chart.last().empty());
    manager.update_indicators(&table, 12);
    EXPECT_EQ(chart.last()[0].values.size(), 12u);
    EXPECT_EQ(chart.last()[0].series[0].values.size(), 12u);
    // Without a lineage there is no key: every refresh rebuilds.
    const core::CandleSeries bare = wandering_table(30);
    const std::size_t before = chart.published.size();
    manager.update_indicators(&bare);
    manager.update_indicators(&bare);
    EXPECT_EQ(chart.published.size(), before + 2);
}

TEST_F(IndicatorManagerTest, VolumeIndicatorOnATableWithoutVolumeShowsItsStatus) {
    const core::CandleSeries table = with_lineage(wandering_table(40), "lineage");
    manager.add_indicator("MFI");
    manager.add_indicator("BOLLINGER_BANDS");
    manager.update_indicators(&table);
    const ovt_engine::IndicatorData& mfi = chart.last()[0];
    EXPECT_EQ(mfi.status_message, std::optional<std::string>("Volume unavailable for this dataset."));
    ASSERT_EQ(mfi.series.size(), 1u);
    EXPECT_EQ(mfi.series[0].output_key, "main");
    EXPECT_EQ(mfi.values.size(), 40u);
    for (const auto& value : mfi.values) EXPECT_FALSE(value.has_value());
    EXPECT_TRUE(mfi.bands.empty());
    EXPECT_EQ(mfi.fixed_range, (std::pair{0.0, 100.0}));
    EXPECT_EQ(mfi.reference_levels, (std::vector<double>{80.0, 20.0}));
    EXPECT_EQ(manager.runtime_metrics().full_calculations, 1u);  // only the bands were calculated

    const ovt_engine::IndicatorData& bands = chart.last()[1];
    EXPECT_FALSE(bands.status_message);
    ASSERT_EQ(bands.series.size(), 3u);
    ASSERT_EQ(bands.bands.size(), 1u);
    EXPECT_EQ(bands.bands[0].output_key, "upper_lower_cloud");
    EXPECT_EQ(bands.values, bands.series[0].values);  // the first output key is the primary one
}

TEST_F(IndicatorManagerTest, PublicationCacheKeepsTheTwelveNewestKeys) {
    const core::CandleSeries table = with_lineage(wandering_table(60), "lineage");
    manager.add_indicator("EMA", core::Json{{"period", 4}});
    for (int bar = 1; bar <= 13; ++bar) manager.update_indicators(&table, bar);
    PublicationCacheMetrics metrics = manager.publication_cache_metrics();
    EXPECT_EQ(metrics.entries, 12u);
    EXPECT_EQ(metrics.misses, 13u);
    EXPECT_EQ(chart.published.size(), 13u);

    const ovt_engine::IndicatorDataList cached = chart.published[4];  // bar 5
    const std::uint64_t materialized = manager.runtime_metrics().output_rows_materialized;
    manager.update_indicators(&table, 5);
    EXPECT_EQ(manager.publication_cache_metrics().hits, 1u);
    EXPECT_EQ(chart.published.back(), cached);  // the very same tuple
    EXPECT_EQ(manager.runtime_metrics().output_rows_materialized, materialized);
    manager.update_indicators(&table, 1);  // evicted
    EXPECT_EQ(manager.publication_cache_metrics().misses, 14u);
}

TEST_F(IndicatorManagerTest, GrowingByOneRowRebuildsOnlyTheLastChunk) {
    manager.add_indicator("MACD");
    const core::CandleSeries full = wandering_table(3001);
    const core::CandleSeries first = with_lineage(full.slice(0, 3000), "lineage");
    manager.update_indicators(&first);
    const ovt_engine::IndicatorDataList before = chart.published.back();
    const IndicatorRuntimeMetrics start = manager.runtime_metrics();
    EXPECT_EQ(start.full_output_builds, 3u);
    EXPECT_EQ(start.output_rows_materialized, 9000u);

    const core::CandleSeries grown = with_lineage(full, "lineage", 3000);
    manager.update_indicators(&grown);
    const IndicatorRuntimeMetrics after = manager.runtime_metrics();
    EXPECT_EQ(after.incremental_calculations, 1u);
    EXPECT_EQ(after.bounded_output_updates, 3u);
    EXPECT_EQ(after.output_rows_materialized - start.output_rows_materialized, 3u * 953u);
    EXPECT_EQ(after.prefix_rows_reused - start.prefix_rows_reused, 3u * 2048u);

    const auto& old_series = (*before)[0].series;
    const auto& new_series = chart.last()[0].series;
    ASSERT_EQ(new_series.size(), 3u);
    for (std::size_t s = 0; s < 3; ++s) {
        ASSERT_EQ(new_series[s].values.size(), 3001u);
        EXPECT_EQ(new_series[s].values.chunks()[0], old_series[s].values.chunks()[0]);
        EXPECT_EQ(new_series[s].values.chunks()[1], old_series[s].values.chunks()[1]);
        EXPECT_NE(new_series[s].values.chunks()[2], old_series[s].values.chunks()[2]);
    }
    // The incremental result equals a full calculation of the grown table.
    IndicatorManager fresh(folder.path() / "other.json", false);
    RecordingChart other;
    fresh.set_chart(&other);
    fresh.load_from_configs(manager.to_configs());
    const core::CandleSeries unrelated = full;
    fresh.update_indicators(&unrelated);
    for (std::size_t s = 0; s < 3; ++s) EXPECT_EQ(other.last()[0].series[s].values, new_series[s].values);
}

TEST_F(IndicatorManagerTest, ChangedFromZeroCalculatesInFull) {
    manager.add_indicator("SMA", core::Json{{"period", 5}});
    const core::CandleSeries first = with_lineage(wandering_table(2100), "lineage");
    manager.update_indicators(&first);
    const IndicatorRuntimeMetrics start = manager.runtime_metrics();
    const core::CandleSeries again = with_lineage(wandering_table(2101), "lineage", 0);
    manager.update_indicators(&again);
    const IndicatorRuntimeMetrics after = manager.runtime_metrics();
    EXPECT_EQ(after.full_calculations, start.full_calculations + 1);
    EXPECT_EQ(after.incremental_calculations, 0u);
    EXPECT_EQ(after.output_rows_materialized - start.output_rows_materialized, 2101u);
    EXPECT_EQ(after.prefix_rows_reused, start.prefix_rows_reused);
}

TEST_F(IndicatorManagerTest, UnannotatedTableOfAKnownLineageReusesTheOutputs) {
    manager.add_indicator("ADX");
    const core::CandleSeries table = with_lineage(wandering_table(200), "lineage");
    manager.update_indicators(&table, 150);
    const core::CandleSeries copy = table;  // same rows, same lineage, no changed-from
    manager.update_indicators(&copy, 200);
    const IndicatorRuntimeMetrics metrics = manager.runtime_metrics();
    EXPECT_EQ(metrics.full_calculations, 1u);
    EXPECT_EQ(metrics.calculation_cache_reuses, 1u);
    EXPECT_EQ(chart.last()[0].values.size(), 200u);
}

TEST_F(IndicatorManagerTest, IchimokuPublishesFiveSeriesAndAnOffsetCloud) {
    manager.add_indicator("ICHIMOKU", core::Json{{"projection_offset", 30}});
    const core::CandleSeries table = with_lineage(wandering_table(120), "lineage");
    manager.update_indicators(&table);
    const ovt_engine::IndicatorData& data = chart.last()[0];
    ASSERT_EQ(data.series.size(), 5u);
    EXPECT_EQ(data.series[2].output_key, "span_a");
    EXPECT_EQ(data.series[2].logical_offset, 30);
    EXPECT_EQ(data.series[4].logical_offset, -30);
    ASSERT_EQ(data.bands.size(), 1u);
    EXPECT_EQ(data.bands[0].output_key, "span_a_span_b_cloud");
    EXPECT_EQ(data.bands[0].logical_offset, 30);
    EXPECT_EQ(data.bands[0].upper, data.series[2].values);
    EXPECT_EQ(data.values, data.series[0].values);
}

TEST_F(IndicatorManagerTest, SeriesStylesFollowTheSettings) {
    manager.add_indicator("MACD", core::Json{{"macd_width", 9}, {"signal_style", "DASHED"}, {"histogram_visible", 0},
                                             {"macd_style", "wavy"}});
    const core::CandleSeries table = with_lineage(wandering_table(60), "lineage");
    manager.update_indicators(&table);
    const auto& series = chart.last()[0].series;
    ASSERT_EQ(series.size(), 3u);
    EXPECT_EQ(series[0].width, 5);
    EXPECT_EQ(series[0].style, "solid");
    EXPECT_EQ(series[1].color, "#F59E0B");
    EXPECT_EQ(series[1].style, "dashed");
    EXPECT_EQ(series[2].primitive, "histogram");
    EXPECT_EQ(series[2].negative_color, std::optional<std::string>("#EF4444"));
    EXPECT_FALSE(series[2].visible);
    EXPECT_EQ(chart.last()[0].reference_levels, std::vector<double>{0.0});
}

TEST_F(IndicatorManagerTest, InvalidationModes) {
    manager.add_indicator("RSI");
    const core::CandleSeries table = with_lineage(wandering_table(80), "lineage");
    manager.update_indicators(&table);
    const std::size_t published = chart.published.size();
    manager.invalidate_caches({.clear_chart = false, .preserve_incremental_state = true});
    EXPECT_EQ(chart.published.size(), published);
    EXPECT_TRUE(manager.indicators()[0]->cache_key().has_value());
    EXPECT_EQ(manager.publication_cache_metrics().entries, 0u);

    manager.update_indicators(&table);
    EXPECT_EQ(manager.runtime_metrics().calculation_cache_reuses, 1u);
    manager.invalidate_caches({.clear_chart = true, .preserve_publication_results = true});
    EXPECT_TRUE(chart.last().empty());
    EXPECT_FALSE(manager.indicators()[0]->cache_key().has_value());
    EXPECT_EQ(manager.publication_cache_metrics().entries, 1u);
    manager.update_indicators(&table);  // republished from the cache, nothing calculated
    EXPECT_EQ(manager.publication_cache_metrics().hits, 1u);
    EXPECT_EQ(manager.runtime_metrics().full_calculations, 1u);
    EXPECT_FALSE(chart.last().empty());
}

//! The forming candle of candle replay is revised in place: same lineage, same
//! current bar, same row count. Each refresh must publish the revised values.
TEST_F(IndicatorManagerTest, IntraBucketRefreshesPublishTheRevisedValues) {
    manager.add_indicator("EMA", core::Json{{"period", 3}});
    manager.add_indicator("BOLLINGER_BANDS", core::Json{{"period", 4}});
    core::CandleSeries table = with_lineage(wandering_table(50), "lineage");
    manager.update_indicators(&table, 50);
    for (int revision = 0; revision < 3; ++revision) {
        for (const bool invalidate_first : {true, false}) {
            core::CandleRow row = table.row(49);
            row.close += 1.5;
            row.high = std::max(row.high, row.close);
            table.set_row(49, row);
            table.set_attribute("indicator_changed_from", 49);
            if (invalidate_first) manager.invalidate_caches({.clear_chart = false, .preserve_incremental_state = true});
            const std::size_t before = chart.published.size();
            manager.update_indicators(&table, 50);
            ASSERT_EQ(chart.published.size(), before + 1);

            const ovt_engine::IndicatorDataList reference = full_calculation(table, 50);
            for (std::size_t i = 0; i < 2; ++i) {
                ASSERT_EQ(chart.last()[i].series.size(), (*reference)[i].series.size());
                for (std::size_t s = 0; s < chart.last()[i].series.size(); ++s) {
                    EXPECT_EQ(chart.last()[i].series[s].values, (*reference)[i].series[s].values)
                        << "indicator " << i << " series " << s;
                }
                EXPECT_TRUE(chart.last()[i] == (*reference)[i]) << "indicator " << i;
            }
        }
    }
}

//! The main line of an indicator's memo, whichever form the calculator stores.
const void* memo_object(const BaseIndicator& indicator) {
    if (const auto* series = std::get_if<SeriesHandle>(&indicator.cached_values())) return series->get();
    if (const auto* outputs = std::get_if<OutputsHandle>(&indicator.cached_values())) return outputs->get();
    return nullptr;
}

TEST_F(IndicatorManagerTest, ReplayedRowsGrowEveryMemoInPlaceAndPublishWhatAFullCalculationGives) {
    // A replay as the workspace runs it: rows appended one at a time, and the forming row
    // revised in between, each published with its changed-from row. Every type, volume ones too.
    for (const std::string& type : manager.registered_types()) manager.add_indicator(type);
    const core::CandleSeries source = wandering_table(1400);
    core::CandleSeries table = with_lineage(source.slice(0, 1200), "lineage");
    for (std::size_t i = 0; i < table.size(); ++i) {
        core::CandleRow row = table.row(i);
        row.volume = 10.0 + static_cast<double>(i % 17);
        table.set_row(i, row);
    }
    manager.update_indicators(&table);
    std::vector<const void*> objects;
    for (const auto& indicator : manager.indicators()) objects.push_back(memo_object(*indicator));

    for (std::size_t next = 1200; next < 1230; ++next) {
        core::CandleRow row = source.row(next);
        row.volume = 10.0 + static_cast<double>(next % 17);
        table.append(row);
        table.set_attribute("indicator_changed_from", static_cast<std::int64_t>(next));
        manager.update_indicators(&table);
        if (next % 3 == 0) {  // the forming row moves again within its candle
            row.close += 0.7;
            row.high = std::max(row.high, row.close);
            table.set_row(next, row);
            manager.update_indicators(&table);
        }
    }
    const IndicatorRuntimeMetrics metrics = manager.runtime_metrics();
    // 30 appends and 10 revisions; EMA makes its tail update inside `calculate`, counted as full.
    EXPECT_EQ(metrics.incremental_calculations, (manager.indicators().size() - 1) * 40);
    for (std::size_t i = 0; i < manager.indicators().size(); ++i) {
        EXPECT_EQ(memo_object(*manager.indicators()[i]), objects[i]) << manager.indicators()[i]->indicator_type();
    }

    const ovt_engine::IndicatorDataList reference = full_calculation(table);
    ASSERT_EQ(chart.last().size(), reference->size());
    for (std::size_t i = 0; i < chart.last().size(); ++i) {
        const auto& ours = chart.last()[i].series;
        const auto& theirs = (*reference)[i].series;
        ASSERT_EQ(ours.size(), theirs.size()) << chart.last()[i].indicator_type;
        for (std::size_t s = 0; s < ours.size(); ++s) {
            EXPECT_EQ(ours[s].values, theirs[s].values) << chart.last()[i].indicator_type << " output " << s;
        }
        // Main line, bands, styles and names too: the grown record is the recomputed one.
        EXPECT_TRUE(chart.last()[i] == (*reference)[i]) << chart.last()[i].indicator_type;
    }
}

// Between two replay steps the owner may rewrite an indicator's settings in place; the
// next step's record (names, colours, widths, styles, visibility) must be the one a fresh
// calculation of the same configuration publishes.
TEST_F(IndicatorManagerTest, RecordFieldsFollowSettingsChangedBetweenReplaySteps) {
    BaseIndicator& macd = manager.add_indicator("MACD");
    BaseIndicator& bands = manager.add_indicator("BOLLINGER_BANDS");
    const core::CandleSeries source = wandering_table(1100);
    core::CandleSeries table = with_lineage(source.slice(0, 1050), "lineage");
    manager.update_indicators(&table);
    const std::vector<std::pair<BaseIndicator*, core::Json>> changes{
        {&macd, core::Json{{"signal_color", "#123456"}}},  {&macd, core::Json{{"histogram_width", 4}}},
        {&macd, core::Json{{"macd_style", "dotted"}}},      {&macd, core::Json{{"fast_period", 8}}},
        {&macd, core::Json{{"color", "#ABCDEF"}}},          {&bands, core::Json{{"cloud_opacity", 0.4}}},
        {&bands, core::Json{{"cloud_bullish_color", "#0000FF"}}}, {&bands, core::Json{{"lower_visible", false}}},
    };
    std::size_t next = table.size();
    for (const auto& [indicator, change] : changes) {
        SCOPED_TRACE(change.dump());
        for (const auto& [key, value] : change.items()) indicator->settings()[key] = value;
        table.append(source.row(next));
        table.set_attribute("indicator_changed_from", static_cast<std::int64_t>(next++));
        manager.update_indicators(&table);
        const ovt_engine::IndicatorDataList reference = full_calculation(table);
        ASSERT_EQ(chart.last().size(), 2u);
        EXPECT_TRUE(chart.last()[0] == (*reference)[0]);
        EXPECT_TRUE(chart.last()[1] == (*reference)[1]);
    }
    EXPECT_EQ(chart.last()[0].series[1].color, "#123456");
    EXPECT_EQ(chart.last()[0].series[2].width, 4);
    EXPECT_EQ(chart.last()[0].name, "MACD (8, 26, 9)");
    EXPECT_EQ(chart.last()[1].bands.at(0).bullish_color, "#0000FF");
    manager.set_indicator_visible(bands.indicator_id(), false);
    table.append(source.row(next));
    table.set_attribute("indicator_changed_from", static_cast<std::int64_t>(next++));
    manager.update_indicators(&table);
    EXPECT_FALSE(chart.last()[1].visible);
    EXPECT_TRUE(chart.last()[1] == (*full_calculation(table))[1]);
}

TEST_F(IndicatorManagerTest, ChartBindingAndListChangesDropTheState) {
    const core::CandleSeries table = with_lineage(wandering_table(40), "lineage");
    BaseIndicator& sma = manager.add_indicator("SMA");
    manager.update_indicators(&table);
    const std::size_t published = chart.published.size();

    RecordingChart second;
    manager.set_chart(&second);
    EXPECT_EQ(chart.published.size(), published + 1);  // the old chart was cleared
    EXPECT_TRUE(chart.last().empty());
    manager.update_indicators(&table);
    EXPECT_EQ(second.published.size(), 1u);

    manager.set_indicator_visible(sma.indicator_id(), false);
    manager.update_indicators(&table);
    ASSERT_EQ(second.published.size(), 2u);
    EXPECT_FALSE(second.last()[0].visible);
    manager.remove_indicator(sma.indicator_id());
    manager.update_indicators(&table);
    EXPECT_TRUE(second.last().empty());

    RecordingChart other_chart;
    other_chart.engine = false;
    manager.set_chart(&other_chart);
    manager.add_indicator("EMA");
    manager.update_indicators(&table);
    EXPECT_TRUE(other_chart.published.empty());
}

}  // namespace
}  // namespace tav::indicators

namespace tav::indicators {
namespace {

struct RecordingPaneHost : IndicatorPaneHost {
    std::uint64_t next = 1;
    std::map<std::uint64_t, std::string> labels;
    std::map<std::uint64_t, bool> visible;
    std::optional<std::uint64_t> bottom_axis;
    std::vector<int> sizes;

    std::uint64_t create_pane(std::string_view, std::string_view label) override {
        labels[next] = std::string(label);
        visible[next] = true;
        return next++;
    }
    void set_pane_label(std::uint64_t pane, std::string_view text) override { labels[pane] = std::string(text); }
    void set_pane_visible(std::uint64_t pane, bool shown) override { visible[pane] = shown; }
    void show_bottom_axis_on(std::optional<std::uint64_t> pane) override { bottom_axis = pane; }
    void remove_pane(std::uint64_t pane) override {
        labels.erase(pane);
        visible.erase(pane);
    }
    void set_sizes(const std::vector<int>& given) override { sizes = given; }
};

TEST(IndicatorManagerFallbackPanes, PaneIndicatorsOfAPlainChartGetSubPanes) {
    TempFolder folder;
    IndicatorManager manager(folder.path() / "indicators.json", false);
    RecordingChart chart;
    chart.engine = false;
    RecordingPaneHost host;
    manager.set_chart(&chart);
    manager.set_pane_layout(&host);
    const core::CandleSeries table = wandering_table(40);
    const std::string rsi = manager.add_indicator("RSI").indicator_id();
    manager.add_indicator("EMA");
    const std::string cci = manager.add_indicator("CCI").indicator_id();
    manager.update_indicators(&table, 20);
    EXPECT_TRUE(chart.published.empty());
    EXPECT_EQ(host.labels.size(), 2u);
    EXPECT_EQ(host.sizes, (std::vector<int>{700, 120, 120, 130}));
    const std::string label = host.labels[*manager.fallback_pane(rsi)];
    EXPECT_EQ(label.substr(0, 8), "RSI(14) ");
    EXPECT_EQ(label.size() - label.find('.'), 3u);  // two decimals
    EXPECT_EQ(host.bottom_axis, manager.fallback_pane(cci));

    manager.set_indicator_visible(cci, false);
    manager.update_indicators(&table, 20);
    EXPECT_FALSE(host.visible[*manager.fallback_pane(cci)]);
    EXPECT_EQ(host.bottom_axis, manager.fallback_pane(rsi));
    EXPECT_EQ(host.sizes, (std::vector<int>{760, 150, 130}));

    manager.remove_indicator(rsi);
    EXPECT_EQ(host.labels.size(), 1u);
    manager.clear_chart_items();
    EXPECT_TRUE(host.labels.empty());

    for (int i = 0; i < 5; ++i) manager.add_indicator("ATR");
    manager.set_indicator_visible(cci, true);
    manager.update_indicators(&table);
    EXPECT_EQ(host.sizes, (std::vector<int>{680, 85, 85, 85, 85, 85, 85, 130}));
    EXPECT_EQ(fallback_pane_sizes(4), (std::vector<int>{680, 90, 90, 90, 90, 130}));
    EXPECT_EQ(fallback_pane_sizes(0), (std::vector<int>{820, 140}));
}

TEST(IndicatorManagerFallbackPanes, TheChartEngineNeverGetsFallbackPanes) {
    TempFolder folder;
    IndicatorManager manager(folder.path() / "indicators.json", false);
    RecordingChart chart;
    RecordingPaneHost host;
    manager.set_chart(&chart);
    manager.set_pane_layout(&host);
    manager.add_indicator("RSI");
    const core::CandleSeries table = wandering_table(40);
    manager.update_indicators(&table);
    EXPECT_TRUE(host.labels.empty());
    EXPECT_TRUE(host.sizes.empty());
    EXPECT_EQ(chart.published.size(), 1u);
}

}  // namespace
}  // namespace tav::indicators

namespace tav::indicators {
namespace {

struct ModelSource : IndicatorCandleSource {
    core::CandleSeries table;
    std::int64_t bar = 0;
    core::Json token;
    const core::CandleSeries* to_dataframe() override { return &table; }
    std::optional<std::int64_t> current_bar() const override { return bar; }
    const core::Json* indicator_change_token() const noexcept override { return &token; }
};

TEST(IndicatorManagerCandleSource, TheSourceTokenAndCurrentBarKeyThePublication) {
    TempFolder folder;
    IndicatorManager manager(folder.path() / "indicators.json", false);
    RecordingChart chart;
    manager.set_chart(&chart);
    manager.add_indicator("WMA", core::Json{{"period", 3}});
    ModelSource source;
    source.table = wandering_table(30);
    source.bar = 25;
    source.token = core::Json::array({7, 1});
    manager.update_indicators(source);
    manager.update_indicators(source);
    ASSERT_EQ(chart.published.size(), 1u);
    EXPECT_EQ(chart.last()[0].values.size(), 25u);
    manager.update_indicators(source, 10);  // the given bar wins over the source's
    EXPECT_EQ(chart.last()[0].values.size(), 10u);
    source.token = core::Json::array({7, 2});
    manager.update_indicators(source, 10);
    EXPECT_EQ(chart.published.size(), 3u);
    EXPECT_EQ(manager.publication_cache_metrics().misses, 3u);
}

}  // namespace
}  // namespace tav::indicators
