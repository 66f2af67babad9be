// The version-2 adapters over the chart calculators: definitions, settings
// synchronisation, primitive layout, visibility and failures.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "core/Errors.hpp"
#include "indicator_engine_v2/DirtyInputSet.hpp"
#include "indicator_engine_v2/IndicatorEngineV2Manager.hpp"
#include "indicator_engine_v2/LegacyIndicatorAdapters.hpp"
#include "indicator_engine_v2/LegacyParity.hpp"
#include "indicator_engine_v2/RandomCandles.hpp"
#include "indicators/SMAIndicator.hpp"

namespace tav::indicator_engine_v2 {
namespace {

using Registration = IndicatorDefinition (*)(IndicatorRegistry&);

struct Member {
    Registration registration;
    std::string type;
    IndicatorPlacement placement;
    bool incremental;
    std::string math_source;
    std::vector<std::string> output_keys;  // the published order
};

const std::vector<Member>& members() {
    using P = IndicatorPlacement;
    static const std::vector<Member> all{
        {register_ema_v2, "EMA", P::OVERLAY, true, "ema_indicator.EMAIndicator", {"main"}},
        {register_atr_v2, "ATR", P::PANE, false, "atr_indicator.ATRIndicator", {"main"}},
        {register_rsi_v2, "RSI", P::PANE, false, "rsi_indicator.RSIIndicator", {"main"}},
        {register_cci_v2, "CCI", P::PANE, true, "cci_indicator.CCIIndicator", {"main"}},
        {register_macd_v2, "MACD", P::PANE, true, "macd_indicator.MACDIndicator", {"macd", "signal", "histogram"}},
        {register_stochastic_v2, "STOCHASTIC", P::PANE, true, "stochastic_indicator.StochasticIndicator", {"k", "d"}},
        {register_williams_r_v2, "WILLIAMS_R", P::PANE, true, "williams_r_indicator.WilliamsRIndicator", {"main"}},
        {register_sma_v2, "SMA", P::OVERLAY, true, "sma_indicator.SMAIndicator", {"main"}},
        {register_wma_v2, "WMA", P::OVERLAY, true, "wma_indicator.WMAIndicator", {"main"}},
        {register_vwma_v2, "VWMA", P::OVERLAY, true, "vwma_indicator.VWMAIndicator", {"main"}},
        {register_bollinger_bands_v2, "BOLLINGER_BANDS", P::OVERLAY, true,
         "bollinger_bands_indicator.BollingerBandsIndicator", {"upper", "middle", "lower", "channel_fill"}},
        {register_donchian_channel_v2, "DONCHIAN_CHANNEL", P::OVERLAY, true,
         "donchian_channel_indicator.DonchianChannelIndicator", {"upper", "middle", "lower", "channel_fill"}},
        {register_keltner_channel_v2, "KELTNER_CHANNEL", P::OVERLAY, true,
         "keltner_channel_indicator.KeltnerChannelIndicator", {"upper", "middle", "lower", "channel_fill"}},
        {register_vwap_v2, "VWAP", P::OVERLAY, true, "vwap_indicator.VWAPIndicator", {"main"}},
        {register_obv_v2, "OBV", P::PANE, true, "obv_indicator.OBVIndicator", {"main"}},
        {register_mfi_v2, "MFI", P::PANE, true, "mfi_indicator.MFIIndicator", {"main"}},
        {register_adx_v2, "ADX", P::PANE, true, "adx_indicator.ADXIndicator", {"adx", "plus_di", "minus_di"}},
        {register_supertrend_v2, "SUPERTREND", P::OVERLAY, true, "supertrend_indicator.SupertrendIndicator", {"main"}},
        {register_ichimoku_v2, "ICHIMOKU", P::OVERLAY, true, "ichimoku_indicator.IchimokuIndicator",
         {"tenkan", "kijun", "span_a", "span_b", "chikou", "cloud"}},
    };
    return all;
}

//! One engine over one registered member, calculated in full on a table.
struct Engine {
    explicit Engine(Registration registration)
        : manager([registration] {
              IndicatorRegistry registry;
              (void)registration(registry);
              return registry;
          }()) {}

    IndicatorConfig add(const std::string& type, const core::Json& settings = core::Json::object(),
                        bool visible = true) {
        return manager.create(type, "ovt", settings, visible);
    }
    const IndicatorOutputMap& run(const ShadowTable& table, const std::string& id) {
        (void)manager.calculate(++revision, shadow_context(table), DirtyInputSet::full());
        return manager.output_cache().get(id)->outputs;
    }
    std::vector<std::string> keys(const IndicatorOutputMap& outputs) const {
        std::vector<std::string> keys;
        for (const auto& [key, value] : outputs) keys.push_back(key);
        return keys;
    }

    IndicatorEngineV2Manager manager;
    std::int64_t revision = 0;
};

const LinePrimitive& line(const IndicatorOutputMap& outputs, const std::string& key) {
    return std::get<LinePrimitive>(*outputs.find_primitive(key));
}
const BandPrimitive& band(const IndicatorOutputMap& outputs, const std::string& key) {
    return std::get<BandPrimitive>(*outputs.find_primitive(key));
}

TEST(LegacyAdapters, EveryMemberRegistersItsDefinitionAndPublishesItsOutputsInOrder) {
    const ShadowTable table = test::random_candles(300, 11);
    const ShadowTable empty = test::random_candles(0, 11);
    for (const Member& member : members()) {
        IndicatorRegistry registry;
        const IndicatorDefinition definition = member.registration(registry);
        EXPECT_EQ(definition.qualified_type(), "ovt:" + member.type);
        EXPECT_EQ(registry.get(member.type), definition);
        EXPECT_EQ(definition.placement, member.placement) << member.type;
        EXPECT_EQ(definition.supports_incremental, member.incremental) << member.type;
        EXPECT_EQ(definition.execution_requirements["math_source"], member.math_source);
        EXPECT_EQ(definition.execution_requirements["requires_dataframe"], true);
        EXPECT_TRUE(definition.dependencies.empty());
        std::set<std::string> inputs;
        for (const IndicatorInput& input : definition.inputs) inputs.insert(input.key);
        EXPECT_EQ(definition.dependency_keys(), inputs) << member.type;

        Engine engine(member.registration);
        const IndicatorConfig config = engine.add(member.type);
        EXPECT_EQ(engine.keys(engine.run(table, config.indicator_id)), member.output_keys) << member.type;
        for (const auto& [key, value] : engine.run(empty, config.indicator_id)) {
            const auto& primitive = std::get<IndicatorPrimitive>(value);
            if (const auto* l = std::get_if<LinePrimitive>(&primitive)) {
                EXPECT_TRUE(l->values.empty()) << key;
            }
            if (const auto* b = std::get_if<BandPrimitive>(&primitive)) {
                EXPECT_TRUE(b->upper.empty()) << key;
            }
        }
    }
}

TEST(LegacyAdapters, ValuesPassBitForBitAndOnlyInfinitiesBecomeAbsent) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<double> series{nan, -0.0, 1.25, inf, -inf, 3.0};
    for (int i = 0; i < 2100; ++i) series.push_back(i * 0.5);
    const PrimitiveValues values = values_tuple(series);
    ASSERT_EQ(values.size(), series.size());
    EXPECT_EQ(values.chunks().size(), 3u);
    ASSERT_TRUE(values[0].has_value());
    EXPECT_EQ(std::bit_cast<std::uint64_t>(*values[0]), std::bit_cast<std::uint64_t>(nan));
    EXPECT_TRUE(std::signbit(*values[1]));
    EXPECT_EQ(values[2], 1.25);
    EXPECT_FALSE(values[3].has_value());
    EXPECT_FALSE(values[4].has_value());
    EXPECT_EQ(values[series.size() - 1], series.back());
    EXPECT_TRUE(values_tuple({}).empty());
}

TEST(LegacyAdapters, HiddenIndicatorsStillCalculateWithEveryPrimitiveHidden) {
    const ShadowTable table = test::random_candles(120, 2);
    for (const Member& member : members()) {
        Engine engine(member.registration);
        const IndicatorConfig config = engine.add(member.type, core::Json::object(), false);
        const IndicatorOutputMap& outputs = engine.run(table, config.indicator_id);
        ASSERT_FALSE(outputs.empty()) << member.type;
        for (const auto& [key, value] : outputs) {
            EXPECT_FALSE(primitive_visible(std::get<IndicatorPrimitive>(value))) << member.type << " " << key;
        }
        EXPECT_TRUE(engine.manager.publish_visible().empty()) << member.type;
    }
}

TEST(LegacyAdapters, IchimokuVisibilityCombinations) {
    const ShadowTable table = test::random_candles(120, 4);
    struct Case {
        core::Json settings;
        std::vector<std::string> published;
    };
    const std::vector<Case> cases{
        {core::Json::object(), {"tenkan", "kijun", "span_a", "span_b", "chikou", "cloud"}},
        {{{"tenkan_visible", false}}, {"kijun", "span_a", "span_b", "chikou", "cloud"}},
        {{{"cloud_visible", false}}, {"tenkan", "kijun", "span_a", "span_b", "chikou"}},
        {{{"span_a_visible", false}, {"span_b_visible", false}}, {"tenkan", "kijun", "chikou", "cloud"}},
    };
    for (const Case& c : cases) {
        Engine engine(register_ichimoku_v2);
        const IndicatorConfig config = engine.add("ICHIMOKU", c.settings);
        (void)engine.run(table, config.indicator_id);
        const std::vector<PublishedIndicatorOutput> published = engine.manager.publish_visible();
        ASSERT_EQ(published.size(), 1u);
        std::vector<std::string> keys;
        for (const IndicatorPrimitive& primitive : published[0].outputs) keys.push_back(primitive_output_key(primitive));
        EXPECT_EQ(keys, c.published) << c.settings.dump();
    }
}

TEST(LegacyAdapters, IchimokuOffsetsFollowTheProjection) {
    const ShadowTable table = test::random_candles(120, 4);
    struct Case {
        core::Json projection;
        std::int64_t offset;
    };
    for (const Case& c : std::vector<Case>{{core::Json(), 26}, {0, 0}, {-5, 0}, {9, 9}}) {
        Engine engine(register_ichimoku_v2);
        core::Json settings = core::Json::object();
        if (!c.projection.is_null()) settings["projection_offset"] = c.projection;
        const IndicatorOutputMap& outputs = engine.run(table, engine.add("ICHIMOKU", settings).indicator_id);
        EXPECT_EQ(line(outputs, "tenkan").logical_offset, 0);
        EXPECT_EQ(line(outputs, "kijun").logical_offset, 0);
        EXPECT_EQ(line(outputs, "span_a").logical_offset, c.offset);
        EXPECT_EQ(line(outputs, "span_b").logical_offset, c.offset);
        EXPECT_EQ(line(outputs, "chikou").logical_offset, -c.offset);
        const BandPrimitive& cloud = band(outputs, "cloud");
        EXPECT_EQ(cloud.logical_offset, c.offset);
        EXPECT_EQ(cloud.upper, line(outputs, "span_a").values);
        EXPECT_EQ(cloud.lower, line(outputs, "span_b").values);
        EXPECT_EQ(cloud.fill_opacity, 0.18);
        EXPECT_EQ(cloud.bullish_color, "#22C55E");
        EXPECT_EQ(cloud.bearish_color, "#EF4444");
    }
}

TEST(LegacyAdapters, ChannelFillSpansUpperAndLowerAtOpacity016) {
    const ShadowTable table = test::random_candles(120, 4);
    for (Registration registration : {register_bollinger_bands_v2, register_donchian_channel_v2,
                                      register_keltner_channel_v2}) {
        Engine engine(registration);
        IndicatorRegistry probe;
        const std::string type = registration(probe).indicator_type;
        const IndicatorOutputMap& outputs =
            engine.run(table, engine.add(type, {{"upper_color", "#123456"}, {"lower_width", 9}}).indicator_id);
        const BandPrimitive& fill = band(outputs, "channel_fill");
        EXPECT_EQ(fill.fill_opacity, 0.16) << type;
        EXPECT_EQ(fill.upper, line(outputs, "upper").values);
        EXPECT_EQ(fill.lower, line(outputs, "lower").values);
        EXPECT_EQ(fill.color, "#60A5FA");
        EXPECT_EQ(fill.logical_offset, 0);
        EXPECT_EQ(line(outputs, "upper").color, "#123456");
        EXPECT_EQ(line(outputs, "middle").color, "#FACC15");
        EXPECT_EQ(line(outputs, "lower").width, 5) << "band widths are limited to 1..5";
    }
}

TEST(LegacyAdapters, UnreadableAdxOrIchimokuWidthsStopTheCalculation) {
    const ShadowTable table = test::random_candles(80, 6);
    struct Case {
        Registration registration;
        std::string type;
        core::Json settings;
    };
    const std::vector<Case> failing{
        {register_adx_v2, "ADX", {{"plus_di_width", "wide"}}},
        {register_ichimoku_v2, "ICHIMOKU", {{"kijun_width", "wide"}}},
        {register_ichimoku_v2, "ICHIMOKU", {{"cloud_opacity", "thick"}}},
    };
    for (const Case& c : failing) {
        Engine engine(c.registration);
        const IndicatorConfig config = engine.add(c.type, c.settings);
        EXPECT_THROW((void)engine.run(table, config.indicator_id), core::ValueError) << c.settings.dump();
    }
    // Unlimited there, clamped elsewhere; the other members fall back instead of failing.
    Engine adx(register_adx_v2);
    EXPECT_EQ(line(adx.run(table, adx.add("ADX", {{"adx_width", 8}, {"adx_style", "Wavy"}}).indicator_id), "adx").width,
              8);
    EXPECT_EQ(line(adx.run(table, adx.manager.configs()[0].indicator_id), "adx").style, "Wavy");
    Engine ema(register_ema_v2);
    const IndicatorOutputMap& outputs =
        ema.run(table, ema.add("EMA", {{"width", "wide"}, {"style", "Wavy"}}).indicator_id);
    EXPECT_EQ(line(outputs, "main").width, 2);
    EXPECT_EQ(line(outputs, "main").style, "solid");
}

TEST(LegacyAdapters, MacdColoursChangeOnlyTheirOwnLine) {
    const ShadowTable table = test::random_candles(80, 6);
    Engine engine(register_macd_v2);
    const IndicatorOutputMap& outputs =
        engine.run(table, engine.add("MACD", {{"signal_color", "#010203"}}).indicator_id);
    EXPECT_EQ(line(outputs, "signal").color, "#010203");
    EXPECT_EQ(line(outputs, "macd").color, "#38BDF8");
    const auto& histogram = std::get<HistogramPrimitive>(*outputs.find_primitive("histogram"));
    EXPECT_EQ(histogram.positive_color, "#22C55E");
    EXPECT_EQ(histogram.negative_color, "#EF4444");
    Engine other(register_macd_v2);
    const IndicatorOutputMap& recoloured = other.run(table, other.add("MACD", {{"color", "#0A0B0C"}}).indicator_id);
    EXPECT_EQ(line(recoloured, "macd").color, "#0A0B0C");
    EXPECT_EQ(line(recoloured, "signal").color, "#F59E0B");
}

TEST(LegacyAdapters, ReplaceModeDropsKeysThatOverlayModeKeeps) {
    const ShadowTable table = test::random_candles(80, 8);
    IndicatorRegistry registry;
    const IndicatorDefinition ema_definition = register_ema_v2(registry);
    const IndicatorDefinition sma_definition = register_sma_v2(registry);
    SharedDataProviderCache shared;
    IndicatorOutputCache cache;
    IndicatorDependencyGraph graph;
    const IndicatorRuntimeContext context(core::Json(1), "replay", shadow_context(table), shared, cache, graph);

    IndicatorConfig ema_config = IndicatorConfig::create("EMA", "ovt", {{"period", 5}});
    auto ema = ema_definition.factory(ema_definition, ema_config);
    (void)ema->calculate_full(context);
    ema_config.settings = core::Json::object();
    ema->set_config(ema_config);
    (void)ema->calculate_full(context);
    const auto& ema_calculator = static_cast<LegacyIndicatorV2&>(*ema).calculator();
    EXPECT_FALSE(ema_calculator.settings().contains("period"));
    EXPECT_EQ(ema_calculator.period(), 20);

    IndicatorConfig sma_config = IndicatorConfig::create("SMA", "ovt", {{"period", 5}});
    auto sma = sma_definition.factory(sma_definition, sma_config);
    (void)sma->calculate_full(context);
    sma_config.settings = core::Json::object();
    sma_config.visible = false;
    sma->set_config(sma_config);
    const IndicatorOutputMap outputs = sma->calculate_full(context);
    const auto& sma_calculator = static_cast<LegacyIndicatorV2&>(*sma).calculator();
    EXPECT_EQ(sma_calculator.period(), 5);
    EXPECT_FALSE(sma_calculator.visible());
    EXPECT_FALSE(line(outputs, "main").visible);
}

TEST(LegacyAdapters, IncrementalUpdatesMatchAFullCalculation) {
    const ShadowTable table = test::random_candles(400, 9);
    const ShadowTable grown = test::random_candles(420, 9);
    for (const Member& member : members()) {
        if (!member.incremental) continue;
        IndicatorRegistry registry;
        const IndicatorDefinition definition = member.registration(registry);
        SharedDataProviderCache shared;
        IndicatorOutputCache cache;
        IndicatorDependencyGraph graph;
        const IndicatorConfig config = IndicatorConfig::create(member.type);
        auto model = definition.factory(definition, config);
        (void)model->calculate_full(
            IndicatorRuntimeContext(core::Json(1), "replay", shadow_context(table), shared, cache, graph));
        const IndicatorRuntimeContext next(core::Json(2), "replay", shadow_context(grown), shared, cache, graph);
        const std::optional<IndicatorOutputMap> incremental = model->update_incremental(next, {}, 400);
        ASSERT_TRUE(incremental.has_value()) << member.type;
        auto fresh = definition.factory(definition, config);
        EXPECT_EQ(*incremental, fresh->calculate_full(next)) << member.type;
    }
    // Without incremental support the base answers nothing and the engine recalculates.
    IndicatorRegistry registry;
    const IndicatorDefinition atr = register_atr_v2(registry);
    SharedDataProviderCache shared;
    IndicatorOutputCache cache;
    IndicatorDependencyGraph graph;
    auto model = atr.factory(atr, IndicatorConfig::create("ATR"));
    EXPECT_FALSE(model->update_incremental(
        IndicatorRuntimeContext(core::Json(1), "replay", shadow_context(table), shared, cache, graph), {}, 10));
}

TEST(LegacyAdapters, TheEngineFollowsDependencyKeysAndSettingsChanges) {
    const ShadowTable table = test::random_candles(400, 12);
    const ShadowTable grown = test::random_candles(410, 12);
    IndicatorRegistry registry;
    (void)register_donchian_channel_v2(registry);
    (void)register_sma_v2(registry);
    IndicatorEngineV2Manager manager(registry);
    const IndicatorConfig donchian = manager.create("DONCHIAN_CHANNEL");
    const IndicatorConfig sma = manager.create("SMA", "ovt", {{"period", 5}});
    (void)manager.calculate(1, shadow_context(table), DirtyInputSet::full());

    const CalculationResult close_only =
        manager.calculate(2, shadow_context(grown), DirtyInputSet{{"close"}, 400, false});
    EXPECT_EQ(close_only.incremental_updates, std::vector<std::string>{sma.indicator_id});
    EXPECT_EQ(close_only.skipped, std::vector<std::string>{donchian.indicator_id}) << "Donchian reads high and low";

    manager.update_settings(sma.indicator_id, {{"period", 8}});
    const CalculationResult after_change =
        manager.calculate(3, shadow_context(grown), DirtyInputSet{{"close"}, 405, false});
    EXPECT_EQ(after_change.full_rebuilds, std::vector<std::string>{sma.indicator_id});
    const auto& published =
        std::get<LinePrimitive>(*manager.output_cache().get(sma.indicator_id)->outputs.find_primitive("main"));
    indicators::SMAIndicator reference(core::Json{{"period", 8}});
    EXPECT_TRUE(compare_series("SMA", *reference.calculate(*grown), published.values).passed());
}

TEST(LegacyAdapters, AtrAsksTheSharedTrueRangeOncePerRevision) {
    const ShadowTable table = test::random_candles(80, 10);
    Engine engine(register_atr_v2);
    int provider_calls = 0;
    engine.manager.shared_providers().register_provider(TRUE_RANGE_KEY, [&provider_calls](const IndicatorRuntimeContext&) {
        ++provider_calls;
        return std::any(1);
    });
    const IndicatorConfig first = engine.add("ATR", {{"period", 5}});
    (void)engine.add("ATR", {{"period", 9}});
    (void)engine.run(table, first.indicator_id);
    EXPECT_EQ(provider_calls, 1);
    (void)engine.run(table, first.indicator_id);
    EXPECT_EQ(provider_calls, 2);
}

TEST(LegacyAdapters, RegistrationRefusesATakenKey) {
    IndicatorRegistry registry;
    (void)register_ema_v2(registry);
    (void)register_sma_v2(registry);
    EXPECT_EQ(registry.qualified_types(), (std::vector<std::string>{"ovt:EMA", "ovt:SMA"}));
    try {
        (void)register_ema_v2(registry);
        FAIL() << "a second EMA registration must fail";
    } catch (const core::ValueError& error) {
        EXPECT_STREQ(error.what(), "Indicator already registered: ovt:EMA");
    }
    EXPECT_EQ(registry.size(), 2u);
}

TEST(LegacyAdapters, FailuresReachTheCaller) {
    IndicatorRegistry registry;
    const IndicatorDefinition vwma = register_vwma_v2(registry);
    SharedDataProviderCache shared;
    IndicatorOutputCache cache;
    IndicatorDependencyGraph graph;
    auto model = vwma.factory(vwma, IndicatorConfig::create("VWMA"));
    EXPECT_THROW((void)model->calculate_full(IndicatorRuntimeContext(core::Json(1), "replay", {}, shared, cache, graph)),
                 core::KeyError);
    const ShadowTable no_volume = test::random_candles(30, 1, false);
    EXPECT_ANY_THROW((void)model->calculate_full(
        IndicatorRuntimeContext(core::Json(1), "replay", shadow_context(no_volume), shared, cache, graph)));
}

}  // namespace
}  // namespace tav::indicator_engine_v2
