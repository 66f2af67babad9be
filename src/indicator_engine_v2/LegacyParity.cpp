#include "indicator_engine_v2/LegacyParity.hpp"

#include <bit>
#include <cmath>
#include <functional>
#include <limits>

#include "core/Errors.hpp"
#include "indicator_engine_v2/DirtyInputSet.hpp"
#include "indicator_engine_v2/IndicatorEngineV2Manager.hpp"
#include "indicator_engine_v2/LegacyIndicatorAdapters.hpp"
#include "indicator_engine_v2/SessionV2Indicator.hpp"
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
#include "indicators/SessionIndicator.hpp"
#include "indicators/StochasticIndicator.hpp"
#include "indicators/SupertrendIndicator.hpp"
#include "indicators/VWAPIndicator.hpp"
#include "indicators/VWMAIndicator.hpp"
#include "indicators/WMAIndicator.hpp"
#include "indicators/WilliamsRIndicator.hpp"

namespace tav::indicator_engine_v2 {

namespace {

using Registration = std::function<IndicatorDefinition(IndicatorRegistry&)>;

//! The version-2 run: a new registry holding one definition, a new manager
//! without persistence, one instance, one full calculation; the cached outputs.
IndicatorOutputMap run_v2(const Registration& registration, const std::string& indicator_type,
                          const core::Json& settings, bool visible, ContextData context,
                          const SourceRevision& revision) {
    IndicatorRegistry registry;
    (void)registration(registry);
    IndicatorEngineV2Manager manager(std::move(registry));
    const IndicatorConfig config = manager.create(indicator_type, "ovt", settings, visible);
    (void)manager.calculate(revision, std::move(context), DirtyInputSet::full());
    const CachedIndicatorOutput* entry = manager.output_cache().get(config.indicator_id);
    if (entry == nullptr) throw core::KeyError("'" + config.indicator_id + "'");
    return entry->outputs;
}

IndicatorOutputMap run_v2(const Registration& registration, const std::string& indicator_type,
                          const core::Json& settings, bool visible, const ShadowTable& table) {
    return run_v2(registration, indicator_type, settings, visible, shadow_context(table), SourceRevision(1));
}

//! The values of the line or histogram under `key`; KeyError when the map lacks it.
const PrimitiveValues& v2_values(const IndicatorOutputMap& outputs, const std::string& key) {
    const IndicatorPrimitive* primitive = outputs.find_primitive(key);
    if (primitive == nullptr) throw core::KeyError("'" + key + "'");
    if (const auto* line = std::get_if<LinePrimitive>(primitive)) return line->values;
    if (const auto* histogram = std::get_if<HistogramPrimitive>(primitive)) return histogram->values;
    throw core::TypeError("output '" + key + "' carries no value series");
}

std::span<const double> series_of(const indicators::SeriesHandle& series) {
    if (!series) return {};
    return {series->data(), series->size()};
}

core::Json period_only(int period) {
    core::Json settings = core::Json::object();
    settings["period"] = period;
    return settings;
}

template <typename Calculator>
IndicatorShadowComparison single_check(const std::string& type, const Registration& registration,
                                       const ShadowTable& table, const core::Json& settings, bool visible) {
    Calculator legacy(settings, visible);
    const indicators::SeriesHandle series = legacy.calculate(*table);
    const IndicatorOutputMap outputs = run_v2(registration, type, settings, visible, table);
    return compare_series(type, series_of(series), v2_values(outputs, "main"));
}

//! Every legacy output key, in the legacy order, against the version-2 output of that key.
ShadowOutputs compare_outputs(const std::string& type, const indicators::IndicatorOutputs& legacy,
                              const IndicatorOutputMap& v2) {
    ShadowOutputs outputs;
    for (std::size_t i = 0; i < legacy.size(); ++i) {
        const std::string& key = legacy.keys()[i];
        const indicators::IndicatorSeries& series = legacy.series(i);
        outputs.emplace_back(key, compare_series(type, series, v2_values(v2, key)));
    }
    return outputs;
}

//! The legacy calculator built from `settings`; the version-2 instance gets its whole seeded settings.
template <typename Calculator>
MultiOutputShadowComparison multi_check(const std::string& type, const Registration& registration,
                                        const ShadowTable& table, const core::Json& settings) {
    Calculator legacy(settings, true);
    const core::Json seeded = legacy.settings();
    const indicators::OutputsHandle legacy_outputs = legacy.calculate_outputs(*table);
    const IndicatorOutputMap v2 = run_v2(registration, type, seeded, true, table);
    return MultiOutputShadowComparison{type, compare_outputs(type, *legacy_outputs, v2)};
}

//! A single-series calculator compared as the one output "main".
template <typename Calculator>
MultiOutputShadowComparison main_only_check(const std::string& type, const Registration& registration,
                                            const ShadowTable& table, const core::Json& settings) {
    Calculator legacy(settings, true);
    const core::Json seeded = legacy.settings();
    const indicators::SeriesHandle series = legacy.calculate(*table);
    const IndicatorOutputMap v2 = run_v2(registration, type, seeded, true, table);
    return MultiOutputShadowComparison{type, {{"main", compare_series(type, series_of(series), v2_values(v2, "main"))}}};
}

bool same_number(const std::optional<double>& a, const std::optional<double>& b) {
    const double x = a.value_or(std::numeric_limits<double>::quiet_NaN());
    const double y = b.value_or(std::numeric_limits<double>::quiet_NaN());
    return (std::isnan(x) && std::isnan(y)) || x == y;
}

bool same_numbers(const PrimitiveValues& a, const PrimitiveValues& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (!same_number(a[i], b[i])) return false;
    }
    return true;
}

}  // namespace

bool MultiOutputShadowComparison::passed() const noexcept {
    if (outputs.empty()) return false;
    for (const auto& [key, comparison] : outputs) {
        if (!comparison.passed()) return false;
    }
    return true;
}

const IndicatorShadowComparison* MultiOutputShadowComparison::output(std::string_view key) const noexcept {
    for (const auto& [name, comparison] : outputs) {
        if (name == key) return &comparison;
    }
    return nullptr;
}

bool IchimokuShadowComparison::passed() const noexcept {
    if (!cloud_identical) return false;
    for (const auto& [key, comparison] : outputs) {
        if (!comparison.passed()) return false;
    }
    return true;
}

IndicatorShadowComparison compare_series(std::string indicator_type, std::span<const double> legacy,
                                         const PrimitiveValues& v2) {
    IndicatorShadowComparison result;
    result.indicator_type = std::move(indicator_type);
    result.length_match = legacy.size() == v2.size();
    if (!result.length_match) return result;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (std::size_t i = 0; i < legacy.size(); ++i) {
        const double right = v2[i].value_or(nan);
        if (std::bit_cast<std::uint64_t>(legacy[i]) != std::bit_cast<std::uint64_t>(right)) {
            result.mismatch_index = static_cast<std::int64_t>(i);
            return result;
        }
    }
    result.bit_identical = true;
    return result;
}

ContextData shadow_context(const ShadowTable& table) {
    ContextData data{{"dataframe", table}};
    auto column = [](std::span<const double> values) {
        core::Json list = core::Json::array();
        for (double value : values) list.push_back(value);
        return list;
    };
    core::Json times = core::Json::array();
    for (const core::UtcTime time : table->times()) times.push_back(time.time_since_epoch().count());
    data.emplace_back("time", std::move(times));
    data.emplace_back("open", column(table->opens()));
    data.emplace_back("high", column(table->highs()));
    data.emplace_back("low", column(table->lows()));
    data.emplace_back("close", column(table->closes()));
    if (table->has_volume()) data.emplace_back("volume", column(table->volumes()));
    return data;
}

IndicatorShadowComparison compare_ema_legacy_to_v2(const ShadowTable& table, int period, bool visible) {
    return single_check<indicators::EMAIndicator>("EMA", register_ema_v2, table, period_only(period), visible);
}
IndicatorShadowComparison compare_rsi_legacy_to_v2(const ShadowTable& table, int period, bool visible) {
    return single_check<indicators::RSIIndicator>("RSI", register_rsi_v2, table, period_only(period), visible);
}
IndicatorShadowComparison compare_atr_legacy_to_v2(const ShadowTable& table, int period, bool visible) {
    return single_check<indicators::ATRIndicator>("ATR", register_atr_v2, table, period_only(period), visible);
}

OscillatorShadowComparison compare_macd_legacy_to_v2(const ShadowTable& table, const core::Json& settings) {
    return multi_check<indicators::MACDIndicator>("MACD", register_macd_v2, table, settings);
}
OscillatorShadowComparison compare_stochastic_legacy_to_v2(const ShadowTable& table, const core::Json& settings) {
    return multi_check<indicators::StochasticIndicator>("STOCHASTIC", register_stochastic_v2, table, settings);
}
OscillatorShadowComparison compare_williams_r_legacy_to_v2(const ShadowTable& table, int period) {
    return main_only_check<indicators::WilliamsRIndicator>("WILLIAMS_R", register_williams_r_v2, table,
                                                           period_only(period));
}
OscillatorShadowComparison compare_cci_legacy_to_v2(const ShadowTable& table, int period) {
    return main_only_check<indicators::CCIIndicator>("CCI", register_cci_v2, table, period_only(period));
}

namespace {
core::Json average_settings(int period, const std::string& price_source) {
    core::Json settings = period_only(period);
    settings["price_source"] = price_source;
    return settings;
}
}  // namespace

IndicatorShadowComparison compare_sma_legacy_to_v2(const ShadowTable& table, int period,
                                                   const std::string& price_source) {
    return single_check<indicators::SMAIndicator>("SMA", register_sma_v2, table,
                                                  average_settings(period, price_source), true);
}
IndicatorShadowComparison compare_wma_legacy_to_v2(const ShadowTable& table, int period,
                                                   const std::string& price_source) {
    return single_check<indicators::WMAIndicator>("WMA", register_wma_v2, table,
                                                  average_settings(period, price_source), true);
}
IndicatorShadowComparison compare_vwma_legacy_to_v2(const ShadowTable& table, int period,
                                                    const std::string& price_source) {
    return single_check<indicators::VWMAIndicator>("VWMA", register_vwma_v2, table,
                                                   average_settings(period, price_source), true);
}

VolatilityShadowComparison compare_bollinger_bands_legacy_to_v2(const ShadowTable& table, int period,
                                                                double std_multiplier,
                                                                const std::string& price_source) {
    core::Json settings = average_settings(period, price_source);
    settings["std_multiplier"] = std_multiplier;
    return multi_check<indicators::BollingerBandsIndicator>("BOLLINGER_BANDS", register_bollinger_bands_v2, table,
                                                            settings);
}
VolatilityShadowComparison compare_donchian_channel_legacy_to_v2(const ShadowTable& table, int period) {
    return multi_check<indicators::DonchianChannelIndicator>("DONCHIAN_CHANNEL", register_donchian_channel_v2,
                                                             table, period_only(period));
}
VolatilityShadowComparison compare_keltner_channel_legacy_to_v2(const ShadowTable& table, int ema_period,
                                                                int atr_period, double atr_multiplier,
                                                                const std::string& price_source) {
    core::Json settings = core::Json::object();
    settings["ema_period"] = ema_period;
    settings["atr_period"] = atr_period;
    settings["atr_multiplier"] = atr_multiplier;
    settings["price_source"] = price_source;
    return multi_check<indicators::KeltnerChannelIndicator>("KELTNER_CHANNEL", register_keltner_channel_v2, table,
                                                            settings);
}

namespace {
template <typename Calculator>
VolumeShadowComparison volume_check(const std::string& type, const Registration& registration,
                                    const ShadowTable& table, const core::Json& settings) {
    return VolumeShadowComparison{type, single_check<Calculator>(type, registration, table, settings, true)};
}
}  // namespace

VolumeShadowComparison compare_vwap_legacy_to_v2(const ShadowTable& table, const std::string& price_source) {
    core::Json settings = core::Json::object();
    settings["price_source"] = price_source;
    return volume_check<indicators::VWAPIndicator>("VWAP", register_vwap_v2, table, settings);
}
VolumeShadowComparison compare_obv_legacy_to_v2(const ShadowTable& table) {
    return volume_check<indicators::OBVIndicator>("OBV", register_obv_v2, table, core::Json::object());
}
VolumeShadowComparison compare_mfi_legacy_to_v2(const ShadowTable& table, int period) {
    return volume_check<indicators::MFIIndicator>("MFI", register_mfi_v2, table, period_only(period));
}

TrendShadowComparison compare_adx_legacy_to_v2(const ShadowTable& table, int period) {
    return multi_check<indicators::ADXIndicator>("ADX", register_adx_v2, table, period_only(period));
}
TrendShadowComparison compare_supertrend_legacy_to_v2(const ShadowTable& table, int atr_period,
                                                      double atr_multiplier) {
    core::Json settings = core::Json::object();
    settings["atr_period"] = atr_period;
    settings["atr_multiplier"] = atr_multiplier;
    return main_only_check<indicators::SupertrendIndicator>("SUPERTREND", register_supertrend_v2, table, settings);
}

bool ichimoku_cloud_identical(const IndicatorOutputMap& outputs, std::int64_t projection_offset) {
    const IndicatorPrimitive* primitive = outputs.find_primitive("cloud");
    const auto* cloud = primitive ? std::get_if<BandPrimitive>(primitive) : nullptr;
    if (cloud == nullptr) return false;
    return same_numbers(cloud->upper, v2_values(outputs, "span_a")) &&
           same_numbers(cloud->lower, v2_values(outputs, "span_b")) && cloud->logical_offset == projection_offset;
}

IchimokuShadowComparison compare_ichimoku_legacy_to_v2(const ShadowTable& table, int conversion_period,
                                                       int base_period, int span_b_period, int projection_offset) {
    core::Json settings = core::Json::object();
    settings["conversion_period"] = conversion_period;
    settings["base_period"] = base_period;
    settings["span_b_period"] = span_b_period;
    settings["projection_offset"] = projection_offset;
    indicators::IchimokuIndicator legacy(settings, true);
    const indicators::OutputsHandle legacy_outputs = legacy.calculate_outputs(*table);
    const IndicatorOutputMap v2 = run_v2(register_ichimoku_v2, "ICHIMOKU", settings, true, table);
    IchimokuShadowComparison result;
    result.outputs = compare_outputs("ICHIMOKU", *legacy_outputs, v2);
    result.cloud_identical = ichimoku_cloud_identical(v2, projection_offset);
    return result;
}

SessionShadowComparison compare_session_legacy_to_v2(const ShadowTable& table, const core::Json& settings,
                                                      std::optional<std::int64_t> current_bar, bool visible) {
    const std::int64_t bar = current_bar.value_or(static_cast<std::int64_t>(table->size()));
    SessionShadowComparison result;

    indicators::SessionIndicator legacy;
    core::Json config = core::Json::object();
    config["enabled"] = true;
    config["settings"] = settings;
    legacy.load_from_config(config);
    if (const std::optional<indicators::SessionOverlayData> overlay = legacy.build_data(table.get(), bar)) {
        result.legacy_ranges.assign(overlay->ranges.begin(), overlay->ranges.end());
        result.legacy_label = overlay->name;
    } else {
        result.legacy_label = legacy.settings.name;
    }

    ContextData context = shadow_context(table);
    context.emplace_back("current_bar", core::Json(bar));
    context.emplace_back("replay_cursor", core::Json(bar));
    const SourceRevision revision = core::Json::array({static_cast<std::int64_t>(table->size()), bar});
    const IndicatorOutputMap v2 =
        run_v2([](IndicatorRegistry& registry) { return register_session_v2(registry); }, "Session", settings,
               visible, std::move(context), revision);
    const IndicatorPrimitive* primitive = v2.find_primitive("session_boxes");
    if (primitive == nullptr) throw core::KeyError("'session_boxes'");
    const auto* boxes = std::get_if<SessionBoxPrimitive>(primitive);
    if (boxes == nullptr) throw core::TypeError("output 'session_boxes' is not a session box");
    result.v2_ranges = boxes->ranges;
    result.v2_label = boxes->name;

    result.length_match = result.legacy_ranges.size() == result.v2_ranges.size();
    result.identical = result.legacy_ranges == result.v2_ranges && result.legacy_label == result.v2_label;
    return result;
}

}  // namespace tav::indicator_engine_v2
