#include "indicator_engine_v2/LegacyIndicatorAdapters.hpp"

#include <cctype>
#include <cmath>
#include <initializer_list>
#include <string_view>
#include <utility>
#include <vector>

#include "core/Errors.hpp"
#include "indicators/ADXIndicator.hpp"
#include "indicators/ATRIndicator.hpp"
#include "indicators/BollingerBandsIndicator.hpp"
#include "indicators/CCIIndicator.hpp"
#include "indicators/DonchianChannelIndicator.hpp"
#include "indicators/EMAIndicator.hpp"
#include "indicators/IchimokuIndicator.hpp"
#include "indicators/KeltnerChannelIndicator.hpp"
#include "indicators/MACDIndicator.hpp"
#include "indicators/MFIIndicator.hpp"
#include "indicators/OBVIndicator.hpp"
#include "indicators/RSIIndicator.hpp"
#include "indicators/SMAIndicator.hpp"
#include "indicators/StochasticIndicator.hpp"
#include "indicators/SupertrendIndicator.hpp"
#include "indicators/VWAPIndicator.hpp"
#include "indicators/VWMAIndicator.hpp"
#include "indicators/WMAIndicator.hpp"
#include "indicators/WilliamsRIndicator.hpp"
#include "indicators/band_styles.hpp"
#include "indicators/price_series.hpp"
#include "indicators/setting_values.hpp"

namespace tav::indicator_engine_v2 {

namespace {

using indicators::IndicatorSeries;
using indicators::OutputsHandle;
using indicators::SeriesHandle;

const core::CandleSeries& frame_of(const IndicatorRuntimeContext& context) {
    if (const core::CandleSeries* table = context.table("dataframe")) return *table;
    (void)context.at("dataframe");  // KeyError "'dataframe'" when it is missing
    throw core::TypeError("dataframe is not a candle table");
}

std::string text_setting(const core::Json& settings, std::string_view key) {
    const core::Json* value = indicators::find_setting(settings, key);
    return value ? indicators::setting_text(*value) : indicators::setting_text(core::Json());
}

//! A per-line width that is not limited: unreadable text stops the calculation.
int strict_width(const core::Json& settings, std::string_view key) {
    const core::Json* value = indicators::find_setting(settings, key);
    const std::optional<std::int64_t> width = value ? indicators::setting_to_integer(*value) : std::nullopt;
    if (!width) {
        throw core::ValueError("invalid literal for int() with base 10: '" +
                               (value ? indicators::setting_text(*value) : std::string("None")) + "'");
    }
    return static_cast<int>(*width);
}

double strict_number(const core::Json& settings, std::string_view key) {
    const core::Json* value = indicators::find_setting(settings, key);
    const std::optional<double> number = value ? indicators::setting_to_double(*value) : std::nullopt;
    if (!number) {
        throw core::ValueError("could not convert string to float: '" +
                               (value ? indicators::setting_text(*value) : std::string("None")) + "'");
    }
    return *number;
}

bool truth_setting(const core::Json& settings, std::string_view key) {
    const core::Json* value = indicators::find_setting(settings, key);
    return value != nullptr && indicators::setting_truth(*value);
}

}  // namespace

PrimitiveValues values_tuple(const IndicatorSeries& values) {
    constexpr std::size_t CHUNK = ovt_engine::IndicatorValues::CHUNK_SIZE;
    if (values.empty()) return {};
    std::vector<ovt_engine::IndicatorValueChunkHandle> chunks;
    chunks.reserve((values.size() + CHUNK - 1) / CHUNK);
    for (std::size_t start = 0; start < values.size(); start += CHUNK) {
        const std::size_t stop = std::min(values.size(), start + CHUNK);
        auto chunk = std::make_shared<ovt_engine::IndicatorValueChunk>();
        chunk->reserve(stop - start);
        for (std::size_t i = start; i < stop; ++i) {
            const double value = values[i];
            if (std::isinf(value)) {
                chunk->emplace_back(std::nullopt);
            } else {
                chunk->emplace_back(value);
            }
        }
        chunks.push_back(std::move(chunk));
    }
    return ovt_engine::IndicatorValues::from_chunks(std::move(chunks));
}

LegacyIndicatorV2::LegacyIndicatorV2(IndicatorDefinition definition, IndicatorConfig config,
                                     std::unique_ptr<indicators::BaseIndicator> calculator, Traits traits)
    : IndicatorBaseModel(std::move(definition), std::move(config)), calculator_(std::move(calculator)),
      traits_(traits) {}

void LegacyIndicatorV2::sync_legacy() {
    const core::Json& configured = config().settings;
    if (traits_.settings_mode == LegacySettingsMode::REPLACE) {
        calculator_->settings() = configured.is_object() ? configured : core::Json::object();
    } else {
        core::Json merged = calculator_->settings();
        if (configured.is_object()) {
            for (const auto& [key, value] : configured.items()) merged[key] = value;
        }
        calculator_->settings() = std::move(merged);
    }
    calculator_->set_visible(config().visible);
}

IndicatorOutputMap LegacyIndicatorV2::calculate_full(const IndicatorRuntimeContext& context) {
    sync_legacy();
    const core::CandleSeries& frame = frame_of(context);
    if (traits_.shares_true_range && context.shared_providers().has_provider(TRUE_RANGE_KEY)) {
        (void)context.get_shared(TRUE_RANGE_KEY);
    }
    if (traits_.layout == LegacyOutputLayout::SINGLE) return build_outputs(calculator_->calculate(frame));
    return build_outputs(calculator_->calculate_outputs(frame));
}

std::optional<IndicatorOutputMap> LegacyIndicatorV2::update_incremental(const IndicatorRuntimeContext& context,
                                                                        const IndicatorOutputMap& previous_outputs,
                                                                        std::int64_t changed_from) {
    switch (traits_.incremental) {
        case LegacyIncremental::NONE:
            return IndicatorBaseModel::update_incremental(context, previous_outputs, changed_from);
        case LegacyIncremental::RECALCULATE: {
            sync_legacy();
            return build_outputs(calculator_->calculate(frame_of(context)));
        }
        case LegacyIncremental::DELEGATE:
            break;
    }
    sync_legacy();
    return build_outputs(calculator_->update_incremental(frame_of(context), changed_from));
}

void LegacyIndicatorV2::reset_state() {
    IndicatorBaseModel::reset_state();
    calculator_->clear_cache();
}

IndicatorOutputMap LegacyIndicatorV2::build_outputs(const indicators::IndicatorResult& result) const {
    IndicatorOutputMap outputs;
    const bool visible = config().visible;
    const core::Json& settings = calculator_->settings();
    const indicators::BaseIndicator& calc = *calculator_;

    if (traits_.layout == LegacyOutputLayout::SINGLE) {
        PrimitiveValues values;
        if (const auto* series = std::get_if<SeriesHandle>(&result); series && *series) {
            values = values_tuple(**series);
        } else if (const auto* map = std::get_if<OutputsHandle>(&result); map && *map && (*map)->size() > 0) {
            values = values_tuple((*map)->series(0));
        }
        outputs.set("main", IndicatorPrimitive{LinePrimitive{"main", visible, std::move(values), calc.color(),
                                                             calc.width(), calc.style(), 0}});
        return outputs;
    }

    const auto* handle = std::get_if<OutputsHandle>(&result);
    if (handle == nullptr || !*handle) throw core::TypeError("calculator answered no output map");
    const indicators::IndicatorOutputs& map = **handle;

    switch (traits_.layout) {
        case LegacyOutputLayout::SINGLE:
            break;
        case LegacyOutputLayout::MACD:
            outputs.set("macd", IndicatorPrimitive{LinePrimitive{"macd", visible, values_tuple(map.at("macd")),
                                                                 calc.color(), calc.width(), calc.style(), 0}});
            outputs.set("signal",
                        IndicatorPrimitive{LinePrimitive{"signal", visible, values_tuple(map.at("signal")),
                                                         text_setting(settings, "signal_color"), calc.width(),
                                                         calc.style(), 0}});
            outputs.set("histogram", IndicatorPrimitive{HistogramPrimitive{
                                         "histogram", visible, values_tuple(map.at("histogram")),
                                         text_setting(settings, "histogram_positive_color"),
                                         text_setting(settings, "histogram_negative_color")}});
            break;
        case LegacyOutputLayout::STOCHASTIC:
            outputs.set("k", IndicatorPrimitive{LinePrimitive{"k", visible, values_tuple(map.at("k")), calc.color(),
                                                              calc.width(), calc.style(), 0}});
            outputs.set("d", IndicatorPrimitive{LinePrimitive{"d", visible, values_tuple(map.at("d")),
                                                              text_setting(settings, "d_color"), calc.width(),
                                                              calc.style(), 0}});
            break;
        case LegacyOutputLayout::ADX:
            for (std::string_view key : {"adx", "plus_di", "minus_di"}) {
                const std::string name(key);
                outputs.set(name, IndicatorPrimitive{LinePrimitive{
                                      name, visible, values_tuple(map.at(key)), text_setting(settings, name + "_color"),
                                      strict_width(settings, name + "_width"),
                                      text_setting(settings, name + "_style"), 0}});
            }
            break;
        case LegacyOutputLayout::BANDS: {
            for (std::string_view key : indicators::BAND_OUTPUT_KEYS) {
                const std::string name(key);
                outputs.set(name, IndicatorPrimitive{LinePrimitive{
                                      name, visible, values_tuple(map.at(key)), indicators::band_color(settings, key),
                                      indicators::band_width(settings, key), indicators::band_style(settings, key),
                                      0}});
            }
            BandPrimitive band;
            band.output_key = "channel_fill";
            band.visible = visible;
            band.upper = std::get<LinePrimitive>(*outputs.find_primitive("upper")).values;
            band.lower = std::get<LinePrimitive>(*outputs.find_primitive("lower")).values;
            band.fill_opacity = 0.16;
            outputs.set("channel_fill", IndicatorPrimitive{std::move(band)});
            break;
        }
        case LegacyOutputLayout::ICHIMOKU: {
            const auto& ichimoku = static_cast<const indicators::IchimokuIndicator&>(calc);
            const std::vector<indicators::OutputOffset> offsets = ichimoku.output_offsets();
            auto offset_of = [&offsets](std::string_view key) -> std::int64_t {
                for (const auto& [name, offset] : offsets) {
                    if (name == key) return offset;
                }
                return 0;
            };
            for (std::string_view key : indicators::ICHIMOKU_KEYS) {
                const std::string name(key);
                outputs.set(name, IndicatorPrimitive{LinePrimitive{
                                      name, visible && truth_setting(settings, name + "_visible"),
                                      values_tuple(map.at(key)), text_setting(settings, name + "_color"),
                                      strict_width(settings, name + "_width"),
                                      text_setting(settings, name + "_style"), offset_of(key)}});
            }
            BandPrimitive cloud;
            cloud.output_key = "cloud";
            cloud.visible = visible && truth_setting(settings, "cloud_visible");
            cloud.upper = std::get<LinePrimitive>(*outputs.find_primitive("span_a")).values;
            cloud.lower = std::get<LinePrimitive>(*outputs.find_primitive("span_b")).values;
            cloud.color = text_setting(settings, "cloud_bullish_color");
            cloud.bullish_color = cloud.color;
            cloud.bearish_color = text_setting(settings, "cloud_bearish_color");
            cloud.fill_opacity = strict_number(settings, "cloud_opacity");
            cloud.logical_offset = ichimoku.projection_offset();
            outputs.set("cloud", IndicatorPrimitive{std::move(cloud)});
            break;
        }
    }
    return outputs;
}

LegacyMovingAverageV2::LegacyMovingAverageV2(IndicatorDefinition definition, IndicatorConfig config,
                                             std::unique_ptr<indicators::BaseIndicator> calculator)
    : LegacyIndicatorV2(std::move(definition), std::move(config), std::move(calculator), Traits{}) {}
LegacyVolatilityV2::LegacyVolatilityV2(IndicatorDefinition definition, IndicatorConfig config,
                                       std::unique_ptr<indicators::BaseIndicator> calculator)
    : LegacyIndicatorV2(std::move(definition), std::move(config), std::move(calculator),
                        Traits{LegacySettingsMode::OVERLAY, LegacyOutputLayout::BANDS, LegacyIncremental::DELEGATE,
                               false}) {}
LegacyVolumeV2::LegacyVolumeV2(IndicatorDefinition definition, IndicatorConfig config,
                               std::unique_ptr<indicators::BaseIndicator> calculator)
    : LegacyIndicatorV2(std::move(definition), std::move(config), std::move(calculator), Traits{}) {}

namespace {
using Traits = LegacyIndicatorV2::Traits;
constexpr Traits REPLACE_SINGLE{LegacySettingsMode::REPLACE, LegacyOutputLayout::SINGLE,
                                LegacyIncremental::NONE, false};
constexpr Traits OVERLAY_OF(LegacyOutputLayout layout) {
    return Traits{LegacySettingsMode::OVERLAY, layout, LegacyIncremental::DELEGATE, false};
}
}  // namespace

#define TAV_DIRECT_MEMBER(Class, Calculator, TRAITS)                                                   \
    Class::Class(IndicatorDefinition definition, IndicatorConfig config)                               \
        : LegacyIndicatorV2(std::move(definition), config, make_calculator<indicators::Calculator>(config), \
                            TRAITS) {}
#define TAV_GROUP_MEMBER(Class, Base, Calculator)                        \
    Class::Class(IndicatorDefinition definition, IndicatorConfig config) \
        : Base(std::move(definition), config, make_calculator<indicators::Calculator>(config)) {}

TAV_DIRECT_MEMBER(EMAV2Indicator, EMAIndicator,
                  (Traits{LegacySettingsMode::REPLACE, LegacyOutputLayout::SINGLE, LegacyIncremental::RECALCULATE,
                          false}))
TAV_DIRECT_MEMBER(ATRV2Indicator, ATRIndicator,
                  (Traits{LegacySettingsMode::REPLACE, LegacyOutputLayout::SINGLE, LegacyIncremental::NONE, true}))
TAV_DIRECT_MEMBER(RSIV2Indicator, RSIIndicator, REPLACE_SINGLE)
TAV_DIRECT_MEMBER(CCIV2Indicator, CCIIndicator, OVERLAY_OF(LegacyOutputLayout::SINGLE))
TAV_DIRECT_MEMBER(MACDV2Indicator, MACDIndicator, OVERLAY_OF(LegacyOutputLayout::MACD))
TAV_DIRECT_MEMBER(StochasticV2Indicator, StochasticIndicator, OVERLAY_OF(LegacyOutputLayout::STOCHASTIC))
TAV_DIRECT_MEMBER(WilliamsRV2Indicator, WilliamsRIndicator, OVERLAY_OF(LegacyOutputLayout::SINGLE))
TAV_GROUP_MEMBER(SMAV2Indicator, LegacyMovingAverageV2, SMAIndicator)
TAV_GROUP_MEMBER(WMAV2Indicator, LegacyMovingAverageV2, WMAIndicator)
TAV_GROUP_MEMBER(VWMAV2Indicator, LegacyMovingAverageV2, VWMAIndicator)
TAV_GROUP_MEMBER(BollingerBandsV2Indicator, LegacyVolatilityV2, BollingerBandsIndicator)
TAV_GROUP_MEMBER(DonchianChannelV2Indicator, LegacyVolatilityV2, DonchianChannelIndicator)
TAV_GROUP_MEMBER(KeltnerChannelV2Indicator, LegacyVolatilityV2, KeltnerChannelIndicator)
TAV_GROUP_MEMBER(VWAPV2Indicator, LegacyVolumeV2, VWAPIndicator)
TAV_GROUP_MEMBER(OBVV2Indicator, LegacyVolumeV2, OBVIndicator)
TAV_GROUP_MEMBER(MFIV2Indicator, LegacyVolumeV2, MFIIndicator)
TAV_DIRECT_MEMBER(ADXV2Indicator, ADXIndicator, OVERLAY_OF(LegacyOutputLayout::ADX))
TAV_DIRECT_MEMBER(SupertrendV2Indicator, SupertrendIndicator, OVERLAY_OF(LegacyOutputLayout::SINGLE))
TAV_DIRECT_MEMBER(IchimokuV2Indicator, IchimokuIndicator, OVERLAY_OF(LegacyOutputLayout::ICHIMOKU))

#undef TAV_DIRECT_MEMBER
#undef TAV_GROUP_MEMBER

// ---- definitions ----

namespace {

using Properties = std::vector<IndicatorProperty>;

IndicatorProperty int_property(std::string key, std::string label, int fallback, double minimum, double maximum) {
    return IndicatorProperty{std::move(key), std::move(label), "int", fallback, minimum, maximum, {}};
}
IndicatorProperty float_property(std::string key, std::string label, double fallback, double minimum,
                                 double maximum) {
    return IndicatorProperty{std::move(key), std::move(label), "float", fallback, minimum, maximum, {}};
}
IndicatorProperty color_property(std::string key, std::string label, std::string fallback) {
    return IndicatorProperty{std::move(key), std::move(label), "color", std::move(fallback), {}, {}, {}};
}
IndicatorProperty bool_property(std::string key, std::string label, bool fallback) {
    return IndicatorProperty{std::move(key), std::move(label), "bool", fallback, {}, {}, {}};
}
IndicatorProperty choice_property(std::string key, std::string label, std::string fallback,
                                  std::vector<SettingValue> choices) {
    return IndicatorProperty{std::move(key), std::move(label), "choice", std::move(fallback), {}, {},
                             std::move(choices)};
}
std::vector<SettingValue> style_choices() { return {"solid", "dashed", "dotted"}; }

void add_line_style(Properties& properties) {
    properties.push_back(int_property("width", "Width", 2, 1, 5));
    properties.push_back(choice_property("style", "Style", "solid", style_choices()));
}
void add_price_source(Properties& properties, const std::string& fallback) {
    std::vector<SettingValue> choices;
    for (std::string_view source : indicators::PRICE_SOURCES) choices.emplace_back(std::string(source));
    properties.push_back(choice_property("price_source", "Price Source", fallback, std::move(choices)));
}
void add_band_style(Properties& properties) {
    for (const auto& [key, title] : std::vector<std::pair<std::string, std::string>>{
             {"upper", "Upper"}, {"middle", "Middle"}, {"lower", "Lower"}}) {
        properties.push_back(
            color_property(key + "_color", title + " Color", std::string(indicators::band_default_color(key))));
        properties.push_back(int_property(key + "_width", title + " Width", 2, 1, 5));
        properties.push_back(choice_property(key + "_style", title + " Style", "solid", style_choices()));
    }
}

std::vector<IndicatorInput> inputs_of(std::initializer_list<const char*> keys) {
    std::vector<IndicatorInput> inputs;
    for (const char* key : keys) inputs.push_back(IndicatorInput{key, true});
    return inputs;
}
std::vector<IndicatorOutput> lines_of(std::initializer_list<const char*> keys) {
    std::vector<IndicatorOutput> outputs;
    for (const char* key : keys) outputs.push_back(IndicatorOutput{key, "line", true});
    return outputs;
}
const std::initializer_list<const char*> OHLC{"open", "high", "low", "close"};

core::Json style_defaults(const std::string& color) {
    core::Json defaults = core::Json::object();
    defaults["color"] = color;
    defaults["width"] = 2;
    defaults["style"] = "solid";
    return defaults;
}

std::string lower_case(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

template <typename Adapter>
IndicatorDefinition member_definition(std::string type, std::string display_name, IndicatorPlacement placement,
                                      std::vector<IndicatorInput> inputs, std::vector<IndicatorOutput> outputs,
                                      Properties properties, std::vector<std::string> tags, bool incremental,
                                      std::string_view calculator_class, core::Json style = core::Json::object(),
                                      core::Json further = core::Json::object()) {
    IndicatorDefinition definition;
    definition.indicator_type = std::move(type);
    definition.display_name = std::move(display_name);
    definition.placement = placement;
    definition.inputs = std::move(inputs);
    definition.outputs = std::move(outputs);
    definition.properties = std::move(properties);
    definition.tags = std::move(tags);
    definition.supports_incremental = incremental;
    definition.style_defaults = std::move(style);
    core::Json requirements = core::Json::object();
    requirements["requires_dataframe"] = true;
    requirements["math_source"] =
        lower_case(definition.indicator_type) + "_indicator." + std::string(calculator_class);
    for (const auto& [key, value] : further.items()) requirements[key] = value;
    definition.execution_requirements = std::move(requirements);
    definition.factory = [](const IndicatorDefinition& own, const IndicatorConfig& config) {
        return std::make_unique<Adapter>(own, config);
    };
    return definition;
}

core::Json levels(std::initializer_list<double> values) {
    core::Json list = core::Json::array();
    for (double value : values) list.push_back(value);
    return list;
}
core::Json requirement(std::initializer_list<std::pair<const char*, core::Json>> entries) {
    core::Json object = core::Json::object();
    for (const auto& [key, value] : entries) object[key] = value;
    return object;
}

const std::vector<std::string> OSCILLATOR_TAGS{"momentum", "oscillator", "legacy_adapter", "phase172"};
const std::vector<std::string> AVERAGE_TAGS{"moving_average", "overlay", "legacy_adapter", "phase173"};
const std::vector<std::string> CHANNEL_TAGS{"volatility", "channel", "overlay", "legacy_adapter", "phase174"};

IndicatorDefinition moving_average(const std::string& type, const std::string& color, bool volume,
                                   std::string_view calculator, bool vwma, bool wma) {
    Properties properties{int_property("period", "Period", 20, 1, 500)};
    add_price_source(properties, "close");
    properties.push_back(color_property("color", "Color", color));
    add_line_style(properties);
    std::vector<IndicatorInput> inputs = volume ? inputs_of({"open", "high", "low", "close", "volume"}) : inputs_of(OHLC);
    core::Json sources = core::Json::array();
    for (std::string_view source : indicators::PRICE_SOURCES) sources.push_back(std::string(source));
    core::Json further = requirement({{"price_sources", sources}});
    if (vwma) {
        return member_definition<VWMAV2Indicator>(type, type, IndicatorPlacement::OVERLAY, std::move(inputs),
                                                  lines_of({"main"}), std::move(properties), AVERAGE_TAGS, true,
                                                  calculator, style_defaults(color), std::move(further));
    }
    if (wma) {
        return member_definition<WMAV2Indicator>(type, type, IndicatorPlacement::OVERLAY, std::move(inputs),
                                                 lines_of({"main"}), std::move(properties), AVERAGE_TAGS, true,
                                                 calculator, style_defaults(color), std::move(further));
    }
    return member_definition<SMAV2Indicator>(type, type, IndicatorPlacement::OVERLAY, std::move(inputs),
                                             lines_of({"main"}), std::move(properties), AVERAGE_TAGS, true,
                                             calculator, style_defaults(color), std::move(further));
}

core::Json channel_requirements() {
    core::Json pair = core::Json::array({"upper", "lower"});
    return requirement({{"fill_compatible_pairs", core::Json::array({pair})}});
}

}  // namespace

IndicatorDefinition ema_v2_definition() {
    Properties properties{int_property("period", "Period", 20, 1, 500), color_property("color", "Color", "#FACC15")};
    add_line_style(properties);
    return member_definition<EMAV2Indicator>("EMA", "EMA", IndicatorPlacement::OVERLAY, inputs_of({"close"}),
                                             lines_of({"main"}), std::move(properties),
                                             {"moving_average", "legacy_adapter", "phase163"}, true, "EMAIndicator",
                                             style_defaults("#FACC15"));
}

IndicatorDefinition atr_v2_definition() {
    Properties properties{int_property("period", "Period", 14, 1, 500), color_property("color", "Color", "#F97316")};
    add_line_style(properties);
    return member_definition<ATRV2Indicator>("ATR", "ATR", IndicatorPlacement::PANE, inputs_of(OHLC),
                                             lines_of({"main"}), std::move(properties),
                                             {"volatility", "legacy_adapter", "phase164"}, false, "ATRIndicator",
                                             style_defaults("#F97316"),
                                             requirement({{"shared_data", core::Json::array({"TRUE_RANGE"})}}));
}

IndicatorDefinition rsi_v2_definition() {
    Properties properties{int_property("period", "Period", 14, 1, 500), color_property("color", "Color", "#38BDF8")};
    add_line_style(properties);
    return member_definition<RSIV2Indicator>("RSI", "RSI", IndicatorPlacement::PANE, inputs_of({"close"}),
                                             lines_of({"main"}), std::move(properties),
                                             {"momentum", "legacy_adapter", "phase164"}, false, "RSIIndicator",
                                             style_defaults("#38BDF8"));
}

IndicatorDefinition cci_v2_definition() {
    return member_definition<CCIV2Indicator>(
        "CCI", "CCI", IndicatorPlacement::PANE, inputs_of(OHLC), lines_of({"main"}),
        {int_property("period", "Period", 20, 1, 500), color_property("color", "Color", "#F97316")}, OSCILLATOR_TAGS,
        true, "CCIIndicator", core::Json::object(), requirement({{"reference_levels", levels({100.0, 0.0, -100.0})}}));
}

IndicatorDefinition macd_v2_definition() {
    std::vector<IndicatorOutput> outputs = lines_of({"macd", "signal"});
    outputs.push_back(IndicatorOutput{"histogram", "histogram", true});
    return member_definition<MACDV2Indicator>(
        "MACD", "MACD", IndicatorPlacement::PANE, inputs_of({"close"}), std::move(outputs),
        {int_property("fast_period", "Fast EMA", 12, 1, 500), int_property("slow_period", "Slow EMA", 26, 2, 500),
         int_property("signal_period", "Signal EMA", 9, 1, 500), color_property("color", "MACD Color", "#38BDF8"),
         color_property("signal_color", "Signal Color", "#F59E0B")},
        OSCILLATOR_TAGS, true, "MACDIndicator", core::Json::object(),
        requirement({{"reference_levels", levels({0.0})}}));
}

IndicatorDefinition stochastic_v2_definition() {
    return member_definition<StochasticV2Indicator>(
        "STOCHASTIC", "Stochastic", IndicatorPlacement::PANE, inputs_of(OHLC), lines_of({"k", "d"}),
        {int_property("k_period", "K Period", 14, 1, 500), int_property("d_period", "D Period", 3, 1, 100),
         int_property("slowing", "Slowing", 3, 1, 100),
         choice_property("smoothing_method", "Smoothing", "SMA", {"SMA", "EMA"}),
         color_property("color", "%K Color", "#38BDF8"), color_property("d_color", "%D Color", "#F59E0B")},
        OSCILLATOR_TAGS, true, "StochasticIndicator", core::Json::object(),
        requirement({{"fixed_range", levels({0.0, 100.0})}, {"reference_levels", levels({80.0, 20.0})}}));
}

IndicatorDefinition williams_r_v2_definition() {
    return member_definition<WilliamsRV2Indicator>(
        "WILLIAMS_R", "Williams %R", IndicatorPlacement::PANE, inputs_of(OHLC), lines_of({"main"}),
        {int_property("period", "Period", 14, 1, 500), color_property("color", "Color", "#A78BFA")}, OSCILLATOR_TAGS,
        true, "WilliamsRIndicator", core::Json::object(),
        requirement({{"fixed_range", levels({-100.0, 0.0})}, {"reference_levels", levels({-20.0, -80.0})}}));
}

IndicatorDefinition sma_v2_definition() { return moving_average("SMA", "#22C55E", false, "SMAIndicator", false, false); }
IndicatorDefinition wma_v2_definition() { return moving_average("WMA", "#A78BFA", false, "WMAIndicator", false, true); }
IndicatorDefinition vwma_v2_definition() { return moving_average("VWMA", "#F97316", true, "VWMAIndicator", true, false); }

IndicatorDefinition bollinger_bands_v2_definition() {
    Properties properties{int_property("period", "Period", 20, 1, 500),
                          float_property("std_multiplier", "Std. Deviation", 2.0, 0.0, 20.0)};
    add_price_source(properties, "close");
    add_band_style(properties);
    return member_definition<BollingerBandsV2Indicator>(
        "BOLLINGER_BANDS", "Bollinger Bands", IndicatorPlacement::OVERLAY, inputs_of(OHLC),
        lines_of({"upper", "middle", "lower"}), std::move(properties), CHANNEL_TAGS, true, "BollingerBandsIndicator",
        core::Json::object(), channel_requirements());
}

IndicatorDefinition donchian_channel_v2_definition() {
    Properties properties{int_property("period", "Lookback Period", 20, 1, 500)};
    add_band_style(properties);
    return member_definition<DonchianChannelV2Indicator>(
        "DONCHIAN_CHANNEL", "Donchian Channel", IndicatorPlacement::OVERLAY, inputs_of({"high", "low"}),
        lines_of({"upper", "middle", "lower"}), std::move(properties), CHANNEL_TAGS, true,
        "DonchianChannelIndicator", core::Json::object(), channel_requirements());
}

IndicatorDefinition keltner_channel_v2_definition() {
    Properties properties{int_property("ema_period", "EMA Period", 20, 1, 500),
                          int_property("atr_period", "ATR Period", 10, 1, 500),
                          float_property("atr_multiplier", "ATR Multiplier", 2.0, 0.0, 20.0)};
    add_price_source(properties, "close");
    add_band_style(properties);
    return member_definition<KeltnerChannelV2Indicator>(
        "KELTNER_CHANNEL", "Keltner Channel", IndicatorPlacement::OVERLAY, inputs_of(OHLC),
        lines_of({"upper", "middle", "lower"}), std::move(properties), CHANNEL_TAGS, true,
        "KeltnerChannelIndicator", core::Json::object(), channel_requirements());
}

IndicatorDefinition vwap_v2_definition() {
    Properties properties;
    add_price_source(properties, "hlc3");
    properties.push_back(color_property("color", "Color", "#22D3EE"));
    return member_definition<VWAPV2Indicator>(
        "VWAP", "VWAP", IndicatorPlacement::OVERLAY, inputs_of({"time", "open", "high", "low", "close", "volume"}),
        lines_of({"main"}), std::move(properties), {"volume", "cumulative", "session", "overlay", "phase175"}, true,
        "VWAPIndicator", core::Json::object(), requirement({{"session_boundary", "UTC_DAY"}}));
}

IndicatorDefinition obv_v2_definition() {
    return member_definition<OBVV2Indicator>("OBV", "On Balance Volume", IndicatorPlacement::PANE,
                                             inputs_of({"close", "volume"}), lines_of({"main"}),
                                             {color_property("color", "Color", "#A78BFA")},
                                             {"volume", "cumulative", "oscillator", "phase175"}, true, "OBVIndicator");
}

IndicatorDefinition mfi_v2_definition() {
    return member_definition<MFIV2Indicator>(
        "MFI", "Money Flow Index", IndicatorPlacement::PANE, inputs_of({"high", "low", "close", "volume"}),
        lines_of({"main"}),
        {int_property("period", "Period", 14, 1, 500), color_property("color", "Color", "#34D399")},
        {"volume", "money_flow", "oscillator", "phase175"}, true, "MFIIndicator", core::Json::object(),
        requirement({{"fixed_range", levels({0.0, 100.0})}, {"reference_levels", levels({80.0, 20.0})}}));
}

IndicatorDefinition adx_v2_definition() {
    return member_definition<ADXV2Indicator>(
        "ADX", "ADX", IndicatorPlacement::PANE, inputs_of({"high", "low", "close"}),
        lines_of({"adx", "plus_di", "minus_di"}),
        {int_property("period", "Period", 14, 1, 500), color_property("adx_color", "ADX Color", "#FACC15"),
         color_property("plus_di_color", "+DI Color", "#22C55E"),
         color_property("minus_di_color", "-DI Color", "#EF4444")},
        {"trend", "directional", "oscillator", "phase176"}, true, "ADXIndicator");
}

IndicatorDefinition supertrend_v2_definition() {
    return member_definition<SupertrendV2Indicator>(
        "SUPERTREND", "Supertrend", IndicatorPlacement::OVERLAY, inputs_of({"high", "low", "close"}),
        lines_of({"main"}),
        {int_property("atr_period", "ATR Period", 10, 1, 500),
         float_property("atr_multiplier", "ATR Multiplier", 3.0, 0.0, 20.0),
         color_property("color", "Color", "#22C55E")},
        {"trend", "atr", "state", "overlay", "phase176"}, true, "SupertrendIndicator");
}

IndicatorDefinition ichimoku_v2_definition() {
    Properties properties{int_property("conversion_period", "Conversion Period", 9, 1, 500),
                          int_property("base_period", "Base Period", 26, 1, 500),
                          int_property("span_b_period", "Span B Period", 52, 1, 500),
                          int_property("projection_offset", "Projection Offset", 26, 0, 500)};
    const std::vector<std::tuple<std::string, std::string, std::string>> lines{
        {"tenkan", "Tenkan", "#38BDF8"}, {"kijun", "Kijun", "#EF4444"},  {"span_a", "Span A", "#22C55E"},
        {"span_b", "Span B", "#F97316"}, {"chikou", "Chikou", "#A78BFA"}};
    for (const auto& [key, title, color] : lines) {
        properties.push_back(color_property(key + "_color", title + " Color", color));
        properties.push_back(bool_property(key + "_visible", title + " Visible", true));
    }
    properties.push_back(color_property("cloud_bullish_color", "Bullish Cloud", "#22C55E"));
    properties.push_back(color_property("cloud_bearish_color", "Bearish Cloud", "#EF4444"));
    properties.push_back(float_property("cloud_opacity", "Cloud Opacity", 0.18, 0.0, 1.0));
    properties.push_back(bool_property("cloud_visible", "Cloud Visible", true));
    return member_definition<IchimokuV2Indicator>(
        "ICHIMOKU", "Ichimoku Cloud", IndicatorPlacement::OVERLAY, inputs_of({"high", "low", "close"}),
        lines_of({"tenkan", "kijun", "span_a", "span_b", "chikou"}), std::move(properties),
        {"trend", "cloud", "projection", "overlay", "phase177"}, true, "IchimokuIndicator", core::Json::object(),
        requirement({{"forward_outputs", core::Json::array({"span_a", "span_b"})},
                     {"backward_outputs", core::Json::array({"chikou"})},
                     {"fill_pair", core::Json::array({"span_a", "span_b"})}}));
}

#define TAV_REGISTER(name)                                                 \
    IndicatorDefinition register_##name##_v2(IndicatorRegistry& registry) { \
        IndicatorDefinition definition = name##_v2_definition();           \
        registry.register_definition(definition);                          \
        return definition;                                                 \
    }

TAV_REGISTER(ema)
TAV_REGISTER(atr)
TAV_REGISTER(rsi)
TAV_REGISTER(cci)
TAV_REGISTER(macd)
TAV_REGISTER(stochastic)
TAV_REGISTER(williams_r)
TAV_REGISTER(sma)
TAV_REGISTER(wma)
TAV_REGISTER(vwma)
TAV_REGISTER(bollinger_bands)
TAV_REGISTER(donchian_channel)
TAV_REGISTER(keltner_channel)
TAV_REGISTER(vwap)
TAV_REGISTER(obv)
TAV_REGISTER(mfi)
TAV_REGISTER(adx)
TAV_REGISTER(supertrend)
TAV_REGISTER(ichimoku)

#undef TAV_REGISTER

}  // namespace tav::indicator_engine_v2
