#include "indicator_engine_v2/planned_catalogue.hpp"

#include <initializer_list>
#include <utility>

namespace tav::indicator_engine_v2 {

namespace {

enum class Inputs { CLOSE, OHLC, OHLCV, TIME };

std::vector<IndicatorInput> inputs_of(Inputs set) {
    switch (set) {
        case Inputs::CLOSE:
            return {{"close", true}};
        case Inputs::OHLC:
            return {{"open", true}, {"high", true}, {"low", true}, {"close", true}};
        case Inputs::OHLCV:
            return {{"open", true}, {"high", true}, {"low", true}, {"close", true}, {"volume", false}};
        case Inputs::TIME:
            return {{"time", true}};
    }
    return {};
}

IndicatorDefinition planned(std::string type, std::string display_name, IndicatorPlacement placement, Inputs inputs,
                            std::initializer_list<std::pair<const char*, const char*>> outputs, bool period,
                            std::vector<std::string> tags) {
    IndicatorDefinition definition;
    definition.indicator_type = std::move(type);
    definition.display_name = std::move(display_name);
    definition.placement = placement;
    definition.inputs = inputs_of(inputs);
    for (const auto& [key, primitive] : outputs) definition.outputs.push_back(IndicatorOutput{key, primitive, true});
    if (period) definition.properties.push_back(IndicatorProperty{"period", "Period", "int", 14, 1.0, 500.0, {}});
    definition.tags = std::move(tags);
    definition.supports_incremental = true;
    definition.origin = IndicatorOrigin::BUILT_IN;
    return definition;
}

}  // namespace

std::vector<IndicatorDefinition> planned_indicator_definitions() {
    using P = IndicatorPlacement;
    return {
        planned("EMA", "EMA", P::OVERLAY, Inputs::CLOSE, {{"main", "line"}}, true, {"moving_average"}),
        planned("SMA", "SMA", P::OVERLAY, Inputs::CLOSE, {{"main", "line"}}, true, {"moving_average"}),
        planned("WMA", "WMA", P::OVERLAY, Inputs::CLOSE, {{"main", "line"}}, true, {"moving_average"}),
        planned("VWMA", "VWMA", P::OVERLAY, Inputs::OHLCV, {{"main", "line"}}, true, {"moving_average"}),
        planned("RSI", "RSI", P::PANE, Inputs::CLOSE, {{"main", "line"}}, true, {"momentum"}),
        planned("MACD", "MACD", P::PANE, Inputs::CLOSE,
                {{"macd", "line"}, {"signal", "line"}, {"histogram", "histogram"}}, false, {"momentum"}),
        planned("STOCHASTIC", "Stochastic", P::PANE, Inputs::OHLC, {{"k", "line"}, {"d", "line"}}, true,
                {"momentum"}),
        planned("ATR", "ATR", P::PANE, Inputs::OHLC, {{"main", "line"}}, true, {"volatility"}),
        planned("BOLLINGER_BANDS", "Bollinger Bands", P::OVERLAY, Inputs::CLOSE,
                {{"middle", "line"}, {"band", "band"}}, true, {"volatility"}),
        planned("ADX", "ADX", P::PANE, Inputs::OHLC, {{"main", "line"}}, true, {"trend"}),
        planned("ICHIMOKU", "Ichimoku", P::OVERLAY, Inputs::OHLC,
                {{"tenkan", "line"}, {"kijun", "line"}, {"cloud", "band"}}, false, {"trend"}),
        planned("LONDON_SESSION", "London Session", P::SESSION, Inputs::TIME, {{"session", "region"}}, false,
                {"market_structure", "session"}),
        planned("NEW_YORK_SESSION", "New York Session", P::SESSION, Inputs::TIME, {{"session", "region"}}, false,
                {"market_structure", "session"}),
        planned("ASIAN_SESSION", "Asian Session", P::SESSION, Inputs::TIME, {{"session", "region"}}, false,
                {"market_structure", "session"}),
    };
}

namespace {

LegacyIndicatorMigrationStep step(std::string legacy_type, const std::string& module, std::string target,
                                  std::string phase, std::vector<std::string> requirements) {
    return LegacyIndicatorMigrationStep{std::move(legacy_type), module + ".cpp", std::move(target), std::move(phase),
                                        std::move(requirements)};
}

const char* const PHASE_172 = "Phase 172 oscillator adapter";
const char* const PHASE_173 = "Phase 173 moving-average overlay adapter";
const char* const PHASE_174 = "Phase 174 volatility overlay adapter";
const char* const PHASE_175 = "Phase 175 volume adapter";
const char* const PHASE_176 = "Phase 176 trend adapter";

}  // namespace

const std::vector<LegacyIndicatorMigrationStep> LEGACY_INDICATOR_MIGRATION_PLAN{
    step("EMA", "ema_indicator", "EMA", "V2 adapter + parity shadow run",
         {"same output series for identical candle source", "same visibility and save/load behavior",
          "same OVT renderer IndicatorData publication", "same incremental update result as current implementation"}),
    step("RSI", "rsi_indicator", "RSI", "V2 adapter + pane publication parity",
         {"same RSI values", "same 70/50/30 reference levels", "same pane behavior", "same persistence compatibility"}),
    step("ATR", "atr_indicator", "ATR", "V2 adapter + pane publication parity",
         {"same ATR values", "same pane behavior", "same persistence compatibility",
          "no trade/margin replay side effects"}),
    step("MACD", "macd_indicator", "MACD", PHASE_172,
         {"MACD/signal/histogram parity", "zero-line pane", "incremental publication"}),
    step("Stochastic", "stochastic_indicator", "STOCHASTIC", PHASE_172,
         {"%K/%D parity", "smoothing compatibility", "80/20 reference levels"}),
    step("Williams %R", "williams_r_indicator", "WILLIAMS_R", PHASE_172,
         {"single-series parity", "-20/-80 reference levels", "workspace compatibility"}),
    step("CCI", "cci_indicator", "CCI", PHASE_172,
         {"single-series parity", "zero and +/-100 reference levels", "workspace compatibility"}),
    step("SMA", "sma_indicator", "SMA", PHASE_173,
         {"legacy SMA parity", "price-source compatibility", "incremental overlay publication"}),
    step("WMA", "wma_indicator", "WMA", PHASE_173,
         {"legacy WMA parity", "price-source compatibility", "incremental overlay publication"}),
    step("VWMA", "vwma_indicator", "VWMA", PHASE_173,
         {"legacy VWMA parity", "volume-weight compatibility", "incremental overlay publication"}),
    step("Bollinger Bands", "bollinger_bands_indicator", "BOLLINGER_BANDS", PHASE_174,
         {"upper/middle/lower parity", "price-source compatibility", "incremental publication"}),
    step("Donchian Channel", "donchian_channel_indicator", "DONCHIAN_CHANNEL", PHASE_174,
         {"rolling high/low parity", "middle-channel parity", "incremental publication"}),
    step("Keltner Channel", "keltner_channel_indicator", "KELTNER_CHANNEL", PHASE_174,
         {"EMA/ATR band parity", "price-source compatibility", "incremental publication"}),
    step("VWAP", "vwap_indicator", "VWAP", PHASE_175,
         {"UTC daily reset parity", "canonical volume", "incremental cumulative publication"}),
    step("OBV", "obv_indicator", "OBV", PHASE_175,
         {"cumulative direction parity", "canonical volume", "incremental publication"}),
    step("MFI", "mfi_indicator", "MFI", PHASE_175,
         {"typical-price money-flow parity", "0-100 scale", "incremental publication"}),
    step("ADX", "adx_indicator", "ADX", PHASE_176,
         {"ADX/+DI/-DI parity", "Wilder smoothing", "atomic three-output publication"}),
    step("Supertrend", "supertrend_indicator", "SUPERTREND", PHASE_176,
         {"ATR band parity", "reversal state parity", "incremental overlay publication"}),
    step("Ichimoku Cloud", "ichimoku_indicator", "ICHIMOKU", "Phase 177 projected cloud adapter",
         {"five-series parity", "forward/backward logical offsets", "generic cloud publication"}),
    step("London Session", "session_indicator", "LONDON_SESSION", "Session overlay adapter after EMA/RSI/ATR stabilize",
         {"same session range generation", "same timezone and DST handling", "same overlay publication",
          "same replay cursor incremental behavior"}),
};

}  // namespace tav::indicator_engine_v2
