// tests/indicators/BaseIndicatorTest.cpp
#include "indicators/BaseIndicator.hpp"

#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "CandleTables.hpp"
#include "core/Errors.hpp"
#include "indicators/ADXIndicator.hpp"
#include "indicators/BollingerBandsIndicator.hpp"
#include "indicators/EMAIndicator.hpp"
#include "indicators/IchimokuIndicator.hpp"
#include "indicators/band_styles.hpp"
#include "indicators/price_series.hpp"

namespace tav::indicators {
namespace {

using core::Json;

struct AccessorCase {
    const char* name;
    Json config;
    int period;
    int width;
    const char* style;
};

TEST(BaseIndicatorTest, ConfigValuesAreNormalisedByTheAccessors) {
    const std::vector<AccessorCase> cases{
        {"period 0 reads 1", {{"period", 0}}, 1, 2, "solid"},
        {"period text not a number", {{"period", "abc"}}, 20, 2, "solid"},
        {"period integer text", {{"period", " 1_0 "}}, 10, 2, "solid"},
        {"period real cut toward zero", {{"period", 14.9}}, 14, 2, "solid"},
        {"period null", {{"period", nullptr}}, 20, 2, "solid"},
        {"width 9 reads 5", {{"width", 9}}, 20, 5, "solid"},
        {"width 0 reads 1", {{"width", 0}}, 20, 1, "solid"},
        {"width text", {{"width", "x"}}, 20, 2, "solid"},
        {"style in capitals", {{"style", "DASHED"}}, 20, 2, "dashed"},
        {"unknown style", {{"style", "wavy"}}, 20, 2, "solid"},
        {"style not text", {{"style", 3}}, 20, 2, "solid"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto indicator = BaseIndicator::from_config<EMAIndicator>(c.config);
        EXPECT_EQ(indicator->period(), c.period);
        EXPECT_EQ(indicator->width(), c.width);
        EXPECT_EQ(indicator->style(), c.style);
    }
}

TEST(BaseIndicatorTest, TopLevelMembersWinOverTheSettingsObject) {
    const Json config = {{"id", "abc"},
                         {"type", "ANYTHING"},
                         {"name", "Not used"},
                         {"period", 30},
                         {"color", "#123456"},
                         {"visible", false},
                         {"settings", {{"period", 10}, {"extra", "kept"}}}};
    const auto indicator = BaseIndicator::from_config<EMAIndicator>(config);
    EXPECT_EQ(indicator->settings()["period"], 30);
    EXPECT_EQ(indicator->settings()["extra"], "kept");
    EXPECT_EQ(indicator->color(), "#123456");
    EXPECT_FALSE(indicator->visible());
    EXPECT_EQ(indicator->indicator_id(), "abc");
    EXPECT_EQ(indicator->name(), "EMA");
    EXPECT_EQ(indicator->indicator_type(), "EMA");
}

TEST(BaseIndicatorTest, IdsAreKeptOrDrawnFresh) {
    const std::regex hex32("[0-9a-f]{32}");
    const auto first = BaseIndicator::from_config<EMAIndicator>(Json{{"period", 5}});
    const auto second = BaseIndicator::from_config<EMAIndicator>(Json{{"period", 5}, {"id", ""}});
    EXPECT_TRUE(std::regex_match(first->indicator_id(), hex32));
    EXPECT_TRUE(std::regex_match(second->indicator_id(), hex32));
    EXPECT_NE(first->indicator_id(), second->indicator_id());

    const Json with_id{{"id", "fixed-id"}};
    EXPECT_EQ(BaseIndicator::from_config<EMAIndicator>(with_id)->indicator_id(),
              BaseIndicator::from_config<EMAIndicator>(with_id)->indicator_id());
    EXPECT_EQ(BaseIndicator::from_config<EMAIndicator>(Json{{"id", 7}})->indicator_id(), "7");
}

TEST(BaseIndicatorTest, ConfigFormWritesNormalisedTopLevelAndRawSettings) {
    EMAIndicator indicator(Json{{"width", "3"}, {"style", "Dotted"}}, true, "id1");
    const Json config = indicator.to_config();
    EXPECT_EQ(core::dump_json(config),
              R"({"id": "id1", "type": "EMA", "name": "EMA", "period": 20, "color": "#FACC15", "width": 3, )"
              R"("style": "dotted", "visible": true, "settings": {"width": "3", "style": "Dotted", "period": 20, )"
              R"("color": "#FACC15"}})");

    // A restore takes the normalised top-level members into the settings.
    const auto restored = BaseIndicator::from_config<EMAIndicator>(config);
    EXPECT_EQ(restored->settings()["width"], 3);
    EXPECT_EQ(restored->settings()["style"], "dotted");
    EXPECT_EQ(restored->to_config()["settings"].size(), 4U);
}

TEST(BaseIndicatorTest, UpdateSettingsMergesAndEmptiesTheMemo) {
    EMAIndicator indicator(Json{{"period", 3}, {"color", "#000000"}});
    const auto table = testing::table_of_prices({1, 2, 3});
    const SeriesHandle before = indicator.calculate(table);
    EXPECT_TRUE(indicator.cache_key().has_value());

    indicator.update_settings(Json{{"period", 2}});
    EXPECT_FALSE(indicator.cache_key().has_value());
    EXPECT_TRUE(std::holds_alternative<std::monostate>(indicator.cached_values()));
    EXPECT_EQ(indicator.settings()["color"], "#000000");
    EXPECT_EQ(indicator.period(), 2);
    const SeriesHandle after = indicator.calculate(table);
    EXPECT_NE(after, before);
    EXPECT_DOUBLE_EQ((*after)[1], 1.0 / 3.0 + 2.0 * 2.0 / 3.0);

    EXPECT_THROW(indicator.update_settings(Json::array()), core::TypeError);
}

TEST(BaseIndicatorTest, SingleOutputCalculatorsRefuseTheMultiOutputOperations) {
    EMAIndicator indicator;
    EXPECT_FALSE(indicator.has_calculate_outputs());
    EXPECT_FALSE(indicator.has_update_incremental());
    EXPECT_THROW((void)indicator.calculate_outputs(testing::flat_table(2, 1.0)), core::TypeError);
    EXPECT_THROW((void)indicator.update_incremental(testing::flat_table(2, 1.0), 1), core::TypeError);
    EXPECT_THROW(EMAIndicator(Json::array()), core::TypeError);
}

TEST(BaseIndicatorTest, CalculatorsSeedTheirOwnKeysBeforeTheCommonOnes) {
    const ADXIndicator adx(Json{{"adx_color", "#ABCDEF"}});
    EXPECT_EQ(adx.color(), "#ABCDEF");
    EXPECT_EQ(adx.settings()["minus_di_color"], "#EF4444");
    EXPECT_EQ(adx.settings()["plus_di_width"], 2);
    EXPECT_EQ(adx.period(), 14);
    EXPECT_EQ(adx.pane_type(), "pane");

    const BollingerBandsIndicator bands;
    EXPECT_EQ(bands.color(), "#FACC15");
    EXPECT_EQ(bands.settings()["upper_color"], "#60A5FA");
    EXPECT_EQ(bands.settings()["std_multiplier"], 2.0);

    const IchimokuIndicator ichimoku(Json{{"color", "#111111"}});
    EXPECT_EQ(ichimoku.color(), "#111111");
    EXPECT_EQ(ichimoku.settings()["chikou_color"], "#A78BFA");
    EXPECT_EQ(ichimoku.settings()["cloud_opacity"], 0.18);
    EXPECT_EQ(ichimoku.period(), 20);
}

TEST(BandStylesTest, SeedsAndReadsPerLineStyles) {
    Json settings{{"middle_color", "#FFFFFF"}, {"upper_width", 9}, {"lower_style", "DOTTED"}};
    initialize_band_styles(settings);
    EXPECT_EQ(settings["color"], "#FFFFFF");
    EXPECT_EQ(settings["lower_color"], "#60A5FA");
    EXPECT_EQ(band_width(settings, "upper"), 5);
    EXPECT_EQ(band_width(Json::object(), "upper"), 2);
    EXPECT_EQ(band_style(settings, "lower"), "dotted");
    EXPECT_EQ(band_style(Json{{"upper_style", "wavy"}}, "upper"), "solid");
    EXPECT_EQ(band_color(Json::object(), "middle"), "#FACC15");
}

TEST(PriceSeriesTest, SourcesNormaliseAndCombineColumns) {
    EXPECT_EQ(normalized_price_source(std::string_view("HLC3")), "hlc3");
    EXPECT_EQ(normalized_price_source(std::string_view("median")), "close");
    EXPECT_EQ(normalized_price_source(nullptr), "close");
    const Json number = 5;
    EXPECT_EQ(normalized_price_source(&number), "close");

    const auto table = testing::make_table({{1.0, 4.0, 2.0, 3.0}});
    const std::vector<std::pair<const char*, double>> expected{
        {"close", 3.0}, {"open", 1.0}, {"high", 4.0}, {"low", 2.0}, {"hl2", 3.0}, {"hlc3", 3.0}, {"ohlc4", 2.5}};
    for (const auto& [source, value] : expected) {
        EXPECT_EQ(price_series(table, source), std::vector<double>{value}) << source;
    }
}

}  // namespace
}  // namespace tav::indicators
