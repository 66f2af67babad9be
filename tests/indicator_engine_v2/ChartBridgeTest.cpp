// The six chart bridges from version-2 publications to the chart's indicator records.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Errors.hpp"
#include "indicator_engine_v2/DirtyInputSet.hpp"
#include "indicator_engine_v2/IndicatorEngineV2Manager.hpp"
#include "indicator_engine_v2/LegacyIndicatorAdapters.hpp"
#include "indicator_engine_v2/LegacyParity.hpp"
#include "indicator_engine_v2/RandomCandles.hpp"
#include "indicator_engine_v2/indicator_chart_bridges.hpp"

namespace tav::indicator_engine_v2 {
namespace {

using ovt_engine::IndicatorData;

IndicatorRegistry every_member() {
    IndicatorRegistry registry;
    for (auto registration :
         {register_ema_v2, register_atr_v2, register_rsi_v2, register_cci_v2, register_macd_v2,
          register_stochastic_v2, register_williams_r_v2, register_sma_v2, register_wma_v2, register_vwma_v2,
          register_bollinger_bands_v2, register_donchian_channel_v2, register_keltner_channel_v2, register_vwap_v2,
          register_obv_v2, register_mfi_v2, register_adx_v2, register_supertrend_v2, register_ichimoku_v2}) {
        (void)registration(registry);
    }
    return registry;
}

//! One engine holding the given types (default settings), calculated on a random table.
struct Published {
    explicit Published(const std::vector<std::string>& types, const core::Json& settings = core::Json::object(),
                       bool visible = true)
        : manager(every_member()) {
        for (const std::string& type : types) (void)manager.create(type, "ovt", settings, visible);
        (void)manager.calculate(1, shadow_context(test::random_candles(200, 21)), DirtyInputSet::full());
        publications = manager.publish_visible();
        configs = manager.configs();
    }
    IndicatorEngineV2Manager manager;
    std::vector<PublishedIndicatorOutput> publications;
    std::vector<IndicatorConfig> configs;
};

std::vector<std::string> series_keys(const IndicatorData& record) {
    std::vector<std::string> keys;
    for (const auto& series : record.series) keys.push_back(series.output_key);
    return keys;
}

TEST(ChartBridges, FamiliesBecomeTheirChartRecords) {
    Published p({"EMA", "MACD", "STOCHASTIC", "WILLIAMS_R", "CCI", "BOLLINGER_BANDS", "VWAP", "OBV", "MFI", "ADX",
                 "SUPERTREND", "ICHIMOKU", "RSI"});
    const IndicatorRegistry& registry = p.manager.registry();

    const auto averages = moving_average_publications_to_chart(p.publications, p.configs, registry);
    EXPECT_EQ(averages.output_count, averages.indicators.size());
    EXPECT_EQ(averages.indicators[0].indicator_type, "EMA");
    EXPECT_EQ(series_keys(averages.indicators[0]), std::vector<std::string>{"main"});
    EXPECT_EQ(averages.indicators[0].pane_type, "overlay");

    const auto oscillators = oscillator_publications_to_chart(p.publications, p.configs, registry);
    const IndicatorData& macd = oscillators.indicators[1];
    ASSERT_EQ(macd.indicator_type, "MACD");
    EXPECT_EQ(macd.pane_type, "pane");
    EXPECT_EQ(series_keys(macd), (std::vector<std::string>{"macd", "signal", "histogram"}));
    EXPECT_EQ(macd.series[2].primitive, "histogram");
    EXPECT_EQ(macd.series[2].color, "#22C55E");
    EXPECT_EQ(macd.series[2].negative_color, "#EF4444");
    EXPECT_EQ(macd.series[2].width, 1);
    EXPECT_EQ(macd.reference_levels, std::vector<double>{0.0});
    EXPECT_FALSE(macd.fixed_range.has_value());
    const IndicatorData& stochastic = oscillators.indicators[2];
    EXPECT_EQ(stochastic.fixed_range, (std::pair<double, double>{0.0, 100.0}));
    EXPECT_EQ(stochastic.reference_levels, (std::vector<double>{80.0, 20.0}));
    EXPECT_EQ(oscillators.indicators[3].fixed_range, (std::pair<double, double>{-100.0, 0.0}));
    EXPECT_EQ(oscillators.indicators[4].reference_levels, (std::vector<double>{100.0, 0.0, -100.0}));
    const IndicatorData& rsi = oscillators.indicators.back();
    EXPECT_EQ(rsi.indicator_type, "RSI");
    EXPECT_TRUE(rsi.reference_levels.empty());
    EXPECT_FALSE(rsi.fixed_range.has_value());
    std::size_t series = 0;
    for (const auto& record : oscillators.indicators) series += record.series.size();
    EXPECT_EQ(oscillators.output_count, series);

    const auto channels = volatility_publications_to_chart(p.publications, p.configs, registry);
    const IndicatorData& bollinger = channels.indicators[5];
    ASSERT_EQ(bollinger.indicator_type, "BOLLINGER_BANDS");
    EXPECT_EQ(series_keys(bollinger), (std::vector<std::string>{"upper", "middle", "lower"}));
    EXPECT_EQ(bollinger.values, bollinger.series[0].values) << "the primary series is upper";
    ASSERT_EQ(bollinger.bands.size(), 1u);
    EXPECT_EQ(bollinger.bands[0].output_key, "channel_fill");
    EXPECT_EQ(bollinger.bands[0].opacity, 0.16);
    EXPECT_EQ(bollinger.bands[0].bullish_color, "#22C55E");
    EXPECT_EQ(bollinger.bands[0].bearish_color, "#EF4444");

    const auto volume = volume_publications_to_chart(p.publications, p.configs, registry);
    ASSERT_EQ(volume.indicators.size(), 3u);
    EXPECT_EQ(volume.indicators[0].pane_type, "overlay");
    EXPECT_EQ(volume.indicators[1].pane_type, "pane");
    EXPECT_EQ(volume.indicators[1].name, "On Balance Volume");
    EXPECT_EQ(volume.indicators[2].fixed_range, (std::pair<double, double>{0.0, 100.0}));

    const auto trend = trend_publications_to_chart(p.publications, p.configs, registry);
    ASSERT_EQ(trend.indicators.size(), 3u);
    EXPECT_EQ(series_keys(trend.indicators[0]), (std::vector<std::string>{"adx", "plus_di", "minus_di"}));
    EXPECT_EQ(trend.indicators[0].pane_type, "pane");
    EXPECT_EQ(trend.indicators[1].pane_type, "overlay");
    const IndicatorData& ichimoku_as_trend = trend.indicators[2];
    EXPECT_EQ(ichimoku_as_trend.indicator_type, "ICHIMOKU");
    EXPECT_TRUE(ichimoku_as_trend.bands.empty());
    for (const auto& line : ichimoku_as_trend.series) EXPECT_EQ(line.logical_offset, 0);

    const auto ichimoku = ichimoku_publications_to_chart(p.publications, p.configs, registry);
    ASSERT_EQ(ichimoku.indicators.size(), 1u);
    EXPECT_EQ(ichimoku.line_count, 5u);
    EXPECT_EQ(ichimoku.band_count, 1u);
    std::vector<int> offsets;
    for (const auto& line : ichimoku.indicators[0].series) offsets.push_back(line.logical_offset);
    EXPECT_EQ(offsets, (std::vector<int>{0, 0, 26, 26, -26}));
    EXPECT_EQ(ichimoku.indicators[0].bands[0].logical_offset, 26);
    EXPECT_EQ(ichimoku.indicators[0].bands[0].opacity, 0.18);
}

TEST(ChartBridges, SeriesShareThePrimitiveChunks) {
    Published p({"SMA"});
    const auto result = moving_average_publications_to_chart(p.publications, p.configs, p.manager.registry());
    const auto& line = std::get<LinePrimitive>(p.publications[0].outputs[0]);
    ASSERT_FALSE(line.values.chunks().empty());
    EXPECT_EQ(result.indicators[0].series[0].values.chunks()[0].get(), line.values.chunks()[0].get());
}

TEST(ChartBridges, EdgeCases) {
    IndicatorRegistry registry = every_member();
    const IndicatorConfig bands_only = IndicatorConfig::create("BOLLINGER_BANDS");
    const IndicatorConfig histogram_only = IndicatorConfig::create("MACD");
    const IndicatorConfig renamed_volume = IndicatorConfig::create("OBV", "ovt", {}, false);
    const std::vector<IndicatorConfig> configs{bands_only, histogram_only, renamed_volume};
    const std::vector<PublishedIndicatorOutput> publications{
        {bands_only.indicator_id, {IndicatorPrimitive{BandPrimitive{"channel_fill", true, {1.0}, {0.5}}}}, 1},
        {histogram_only.indicator_id,
         {IndicatorPrimitive{HistogramPrimitive{"histogram", true, {0.1, -0.1}, "#00FF00", "#FF0000"}}}, 1},
        {renamed_volume.indicator_id, {IndicatorPrimitive{LinePrimitive{"obv", true, {1.0, 2.0}}}}, 1},
        {"unknown-id", {IndicatorPrimitive{LinePrimitive{"main", true, {1.0}}}}, 1},
    };
    EXPECT_EQ(moving_average_publications_to_chart({}, configs, registry).output_count, 0u);
    EXPECT_TRUE(ichimoku_publications_to_chart({}, configs, registry).indicators.empty());

    const auto averages = moving_average_publications_to_chart(publications, configs, registry);
    ASSERT_EQ(averages.indicators.size(), 1u) << "band- and histogram-only publications give no series";
    const auto oscillators = oscillator_publications_to_chart(publications, configs, registry);
    ASSERT_EQ(oscillators.indicators.size(), 2u);
    EXPECT_EQ(oscillators.indicators[0].color, "#00FF00");
    EXPECT_EQ(oscillators.indicators[0].width, 1);
    EXPECT_EQ(oscillators.indicators[0].style, "solid");
    const auto volatility = volatility_publications_to_chart(publications, configs, registry);
    EXPECT_EQ(volatility.indicators.size(), 1u);
    EXPECT_EQ(volatility.indicators[0].indicator_type, "OBV");
    const auto volume = volume_publications_to_chart(publications, configs, registry);
    ASSERT_EQ(volume.indicators.size(), 1u);
    EXPECT_EQ(volume.indicators[0].series[0].output_key, "main");
    EXPECT_FALSE(volume.indicators[0].visible) << "visibility comes from the configuration";
    EXPECT_TRUE(volume.indicators[0].series[0].visible);
}

TEST(ChartBridges, BollingerThroughTheMovingAverageBridgeKeepsTheUpperLineOnly) {
    Published p({"BOLLINGER_BANDS"});
    const auto result = moving_average_publications_to_chart(p.publications, p.configs, p.manager.registry());
    ASSERT_EQ(result.indicators.size(), 1u);
    EXPECT_EQ(series_keys(result.indicators[0]), std::vector<std::string>{"upper"});
    EXPECT_TRUE(result.indicators[0].bands.empty());
}

TEST(ChartBridges, HiddenIchimokuTenkanMakesKijunPrimary) {
    Published p({"ICHIMOKU"}, {{"tenkan_visible", false}, {"kijun_color", "#ABCDEF"}});
    const auto result = ichimoku_publications_to_chart(p.publications, p.configs, p.manager.registry());
    ASSERT_EQ(result.indicators.size(), 1u);
    EXPECT_EQ(series_keys(result.indicators[0]),
              (std::vector<std::string>{"kijun", "span_a", "span_b", "chikou"}));
    EXPECT_EQ(result.indicators[0].color, "#ABCDEF");
    EXPECT_EQ(result.indicators[0].values, result.indicators[0].series[0].values);
}

TEST(ChartBridges, LookupsFollowEachBridgesOrder) {
    IndicatorRegistry registry = every_member();
    const IndicatorConfig foreign = IndicatorConfig::create("ICHIMOKU", "lab");
    const IndicatorConfig unknown_band = IndicatorConfig::create("NOPE");
    const std::vector<PublishedIndicatorOutput> band_only{
        {unknown_band.indicator_id, {IndicatorPrimitive{BandPrimitive{"b", true, {1.0}, {0.5}}}}, 1}};
    // Without a line the moving-average and volume bridges never look the type up.
    EXPECT_NO_THROW((void)moving_average_publications_to_chart(band_only, {unknown_band}, registry));
    EXPECT_NO_THROW((void)volume_publications_to_chart(band_only, {unknown_band}, registry));
    EXPECT_NO_THROW((void)ichimoku_publications_to_chart(band_only, {unknown_band}, registry));
    EXPECT_THROW((void)oscillator_publications_to_chart(band_only, {unknown_band}, registry), core::KeyError);
    EXPECT_THROW((void)trend_publications_to_chart(band_only, {unknown_band}, registry), core::KeyError);

    const std::vector<PublishedIndicatorOutput> ichimoku{
        {foreign.indicator_id, {IndicatorPrimitive{LinePrimitive{"tenkan", true, {1.0}}}}, 1}};
    EXPECT_THROW((void)ichimoku_publications_to_chart(ichimoku, {foreign}, registry), core::KeyError)
        << "looked up in the configuration's namespace";
    IndicatorDefinition lab = ichimoku_v2_definition();
    lab.namespace_name = "lab";
    lab.display_name = "Lab Cloud";
    registry.register_definition(lab);
    const auto result = ichimoku_publications_to_chart(ichimoku, {foreign}, registry);
    ASSERT_EQ(result.indicators.size(), 1u);
    EXPECT_EQ(result.indicators[0].name, "Lab Cloud");
}

}  // namespace
}  // namespace tav::indicator_engine_v2
