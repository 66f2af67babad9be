// indicators/default_indicator_settings.cpp
#include "indicators/default_indicator_settings.hpp"

#include <algorithm>

namespace tav::indicators {

namespace {

void band_colours(core::Json& settings) {
    settings["upper_color"] = "#60A5FA";
    settings["middle_color"] = "#FACC15";
    settings["lower_color"] = "#60A5FA";
    settings["color"] = "#FACC15";
}

}  // namespace

core::Json default_indicator_settings(std::string_view type_id) {
    core::Json s = core::Json::object();
    if (type_id == "EMA") {
        s["period"] = 20;
        s["color"] = "#FACC15";
    } else if (type_id == "SMA" || type_id == "WMA" || type_id == "VWMA") {
        s["period"] = 20;
        s["price_source"] = "close";
        s["color"] = type_id == "SMA" ? "#22C55E" : type_id == "WMA" ? "#A78BFA" : "#F97316";
    } else if (type_id == "BOLLINGER_BANDS") {
        s["period"] = 20;
        s["std_multiplier"] = 2.0;
        s["price_source"] = "close";
        band_colours(s);
    } else if (type_id == "DONCHIAN_CHANNEL") {
        s["period"] = 20;
        band_colours(s);
    } else if (type_id == "KELTNER_CHANNEL") {
        s["ema_period"] = 20;
        s["atr_period"] = 10;
        s["atr_multiplier"] = 2.0;
        s["price_source"] = "close";
        band_colours(s);
    } else if (type_id == "VWAP") {
        s["price_source"] = "hlc3";
        s["color"] = "#22D3EE";
    } else if (type_id == "OBV") {
        s["color"] = "#A78BFA";
    } else if (type_id == "MFI") {
        s["period"] = 14;
        s["color"] = "#34D399";
    } else if (type_id == "ADX") {
        s["period"] = 14;
        s["adx_color"] = "#FACC15";
        s["plus_di_color"] = "#22C55E";
        s["minus_di_color"] = "#EF4444";
        s["color"] = "#FACC15";
    } else if (type_id == "SUPERTREND") {
        s["atr_period"] = 10;
        s["atr_multiplier"] = 3.0;
        s["color"] = "#22C55E";
    } else if (type_id == "ICHIMOKU") {
        s["conversion_period"] = 9;
        s["base_period"] = 26;
        s["span_b_period"] = 52;
        s["projection_offset"] = 26;
        s["tenkan_color"] = "#38BDF8";
        s["kijun_color"] = "#EF4444";
        s["span_a_color"] = "#22C55E";
        s["span_b_color"] = "#F97316";
        s["chikou_color"] = "#A78BFA";
        s["cloud_bullish_color"] = "#22C55E";
        s["cloud_bearish_color"] = "#EF4444";
        s["cloud_opacity"] = 0.18;
        s["cloud_visible"] = true;
        s["color"] = "#38BDF8";
    } else if (type_id == "RSI") {
        s["period"] = 14;
        s["color"] = "#38BDF8";
    } else if (type_id == "ATR") {
        s["period"] = 14;
        s["color"] = "#F97316";
    } else if (type_id == "MACD") {
        s["fast_period"] = 12;
        s["slow_period"] = 26;
        s["signal_period"] = 9;
        s["color"] = "#38BDF8";
        s["signal_color"] = "#F59E0B";
        s["histogram_positive_color"] = "#22C55E";
        s["histogram_negative_color"] = "#EF4444";
    } else if (type_id == "STOCHASTIC") {
        s["k_period"] = 14;
        s["d_period"] = 3;
        s["slowing"] = 3;
        s["smoothing_method"] = "SMA";
        s["color"] = "#38BDF8";
        s["d_color"] = "#F59E0B";
    } else if (type_id == "WILLIAMS_R") {
        s["period"] = 14;
        s["color"] = "#A78BFA";
    } else if (type_id == "CCI") {
        s["period"] = 20;
        s["color"] = "#F97316";
    } else {
        s["period"] = 20;
        s["color"] = "#FACC15";
    }
    s["width"] = 2;
    s["style"] = "solid";
    return s;
}

double median_value(std::vector<double> values, double fallback) {
    if (values.empty()) return fallback;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    if (values.size() % 2 == 1) return values[middle];
    return (values[middle - 1] + values[middle]) / 2.0;
}

}  // namespace tav::indicators
