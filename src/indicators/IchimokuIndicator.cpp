// indicators/IchimokuIndicator.cpp
#include "indicators/IchimokuIndicator.hpp"

#include <algorithm>

#include "indicators/indicator_math.hpp"
#include "indicators/setting_values.hpp"

namespace tav::indicators {
namespace {

constexpr std::array<std::string_view, 5> DEFAULT_COLORS{"#38BDF8", "#EF4444", "#22C55E", "#F97316", "#A78BFA"};

OutputsHandle empty_outputs(std::size_t rows) {
    return std::make_shared<IndicatorOutputs>(
        IndicatorOutputs{{ICHIMOKU_KEYS[0], ICHIMOKU_KEYS[1], ICHIMOKU_KEYS[2], ICHIMOKU_KEYS[3], ICHIMOKU_KEYS[4]}, rows});
}

}  // namespace

core::Json IchimokuIndicator::seeded(core::Json settings) {
    settings = settings_object(std::move(settings));
    seed_setting(settings, "conversion_period", 9);
    seed_setting(settings, "base_period", 26);
    seed_setting(settings, "span_b_period", 52);
    seed_setting(settings, "projection_offset", 26);
    for (std::size_t k = 0; k < ICHIMOKU_KEYS.size(); ++k) {
        const std::string key(ICHIMOKU_KEYS[k]);
        seed_setting(settings, key + "_color", std::string(DEFAULT_COLORS[k]));
        seed_setting(settings, key + "_width", 2);
        seed_setting(settings, key + "_style", "solid");
        seed_setting(settings, key + "_visible", true);
    }
    seed_setting(settings, "cloud_bullish_color", "#22C55E");
    seed_setting(settings, "cloud_bearish_color", "#EF4444");
    seed_setting(settings, "cloud_opacity", 0.18);
    seed_setting(settings, "cloud_visible", true);
    if (!settings.contains("color")) settings["color"] = settings["tenkan_color"];
    return settings;
}

IchimokuIndicator::IchimokuIndicator(core::Json settings, bool visible, std::optional<std::string> indicator_id)
    : BaseIndicator(CLASS_INFO, "Ichimoku Cloud", seeded(std::move(settings)), visible, std::move(indicator_id)) {}

int IchimokuIndicator::conversion_period() const {
    return setting_to_int_at_least(find_setting(settings(), "conversion_period"), 1, 9);
}
int IchimokuIndicator::base_period() const {
    return setting_to_int_at_least(find_setting(settings(), "base_period"), 1, 26);
}
int IchimokuIndicator::span_b_period() const {
    return setting_to_int_at_least(find_setting(settings(), "span_b_period"), 1, 52);
}
int IchimokuIndicator::projection_offset() const {
    return setting_to_int_at_least(find_setting(settings(), "projection_offset"), 0, 26);
}

std::string IchimokuIndicator::display_name() const {
    return "Ichimoku (" + std::to_string(conversion_period()) + ", " + std::to_string(base_period()) + ", " +
           std::to_string(span_b_period()) + ", " + std::to_string(projection_offset()) + ")";
}

std::vector<OutputOffset> IchimokuIndicator::output_offsets() const {
    const int offset = projection_offset();
    return {{"tenkan", 0}, {"kijun", 0}, {"span_a", offset}, {"span_b", offset}, {"chikou", -offset}};
}

IndicatorCacheKey IchimokuIndicator::signature(const core::CandleSeries& table) const {
    const std::size_t last = table.size() - 1;
    IndicatorCacheKey key(lineage_identity(table), table.size());
    key.add(table.times()[last]).add(table.highs()[last]).add(table.lows()[last]).add(table.closes()[last]);
    key.add(conversion_period()).add(base_period()).add(span_b_period()).add(projection_offset());
    return key;
}

std::shared_ptr<IndicatorOutputs> IchimokuIndicator::compute(const core::CandleSeries& table, std::size_t from,
                                                       const IndicatorOutputs* stored) {
    const std::size_t rows = table.size();
    const std::shared_ptr<IndicatorOutputs> result = continued_result(
        {ICHIMOKU_KEYS[0], ICHIMOKU_KEYS[1], ICHIMOKU_KEYS[2], ICHIMOKU_KEYS[3], ICHIMOKU_KEYS[4]}, from, rows, stored);
    if (from >= rows) return result;
    const auto tail = [&](std::size_t s) { return std::span<double>(result->series(s)).subspan(from); };
    const std::span<double> tenkan = tail(0);
    const std::span<double> kijun = tail(1);
    const std::span<double> span_a = tail(2);
    const std::span<double> span_b = tail(3);
    const std::span<double> chikou = tail(4);
    const auto high = table.highs();
    const auto low = table.lows();
    rolling_midpoint(high, low, static_cast<std::size_t>(conversion_period()), from, tenkan);
    rolling_midpoint(high, low, static_cast<std::size_t>(base_period()), from, kijun);
    rolling_midpoint(high, low, static_cast<std::size_t>(span_b_period()), from, span_b);
    for (std::size_t k = 0; k < span_a.size(); ++k) span_a[k] = (tenkan[k] + kijun[k]) / 2.0;
    std::copy(table.closes().begin() + static_cast<std::ptrdiff_t>(from), table.closes().end(), chikou.begin());
    return result;
}

OutputsHandle IchimokuIndicator::calculate_outputs(const core::CandleSeries& table) {
    if (table.empty()) return empty_outputs(0);
    return memoised_outputs(signature(table), [&] { return compute(table, 0, nullptr); });
}

SeriesHandle IchimokuIndicator::calculate(const core::CandleSeries& table) {
    return output_handle(calculate_outputs(table), "tenkan");
}

IndicatorResult IchimokuIndicator::update_incremental(const core::CandleSeries& table, std::int64_t changed_from) {
    const IndicatorOutputs* stored = stored_outputs();
    const auto from = tail_start(changed_from, table.size(), stored != nullptr ? stored->at("tenkan").size() : 0);
    if (!from) return calculate_outputs(table);
    std::shared_ptr<IndicatorOutputs> result = compute(table, *from, stored);
    store_memo(signature(table), result);
    return result;
}

}  // namespace tav::indicators
