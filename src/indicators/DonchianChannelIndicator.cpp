// indicators/DonchianChannelIndicator.cpp
#include "indicators/DonchianChannelIndicator.hpp"

#include <algorithm>

#include "indicators/band_styles.hpp"
#include "indicators/indicator_math.hpp"

namespace tav::indicators {

core::Json DonchianChannelIndicator::seeded(core::Json settings) {
    settings = settings_object(std::move(settings));
    initialize_band_styles(settings);
    return settings;
}

DonchianChannelIndicator::DonchianChannelIndicator(core::Json settings, bool visible,
                                                   std::optional<std::string> indicator_id)
    : BaseIndicator(CLASS_INFO, "Donchian Channel", seeded(std::move(settings)), visible, std::move(indicator_id)) {}

std::string DonchianChannelIndicator::display_name() const { return name_with(std::to_string(period())); }

IndicatorCacheKey DonchianChannelIndicator::signature(const core::CandleSeries& table) const {
    const std::size_t last = table.size() - 1;
    IndicatorCacheKey key(lineage_identity(table), table.size());
    key.add(table.times()[last]).add(table.highs()[last]).add(table.lows()[last]).add(period());
    return key;
}

std::shared_ptr<IndicatorOutputs> DonchianChannelIndicator::compute(const core::CandleSeries& table, std::size_t from,
                                                              const IndicatorOutputs* stored) {
    const std::size_t rows = table.size();
    const std::shared_ptr<IndicatorOutputs> result = continued_result({"upper", "middle", "lower"}, from, rows, stored);
    if (from >= rows) return result;
    const std::size_t n = static_cast<std::size_t>(period());
    const std::span<double> upper = std::span<double>(result->series(0)).subspan(from);
    const std::span<double> middle = std::span<double>(result->series(1)).subspan(from);
    const std::span<double> lower = std::span<double>(result->series(2)).subspan(from);
    rolling_extreme(table.highs(), n, Extreme::HIGHEST, from, upper);
    rolling_extreme(table.lows(), n, Extreme::LOWEST, from, lower);
    for (std::size_t k = 0; k < middle.size(); ++k) middle[k] = (upper[k] + lower[k]) / 2.0;
    return result;
}

OutputsHandle DonchianChannelIndicator::calculate_outputs(const core::CandleSeries& table) {
    if (table.empty()) {
        return std::make_shared<const IndicatorOutputs>(IndicatorOutputs{{"upper", "middle", "lower"}, 0});
    }
    return memoised_outputs(signature(table), [&] { return compute(table, 0, nullptr); });
}

SeriesHandle DonchianChannelIndicator::calculate(const core::CandleSeries& table) {
    return output_handle(calculate_outputs(table), "middle");
}

IndicatorResult DonchianChannelIndicator::update_incremental(const core::CandleSeries& table,
                                                             std::int64_t changed_from) {
    const IndicatorOutputs* stored = stored_outputs();
    const auto from = tail_start(changed_from, table.size(), stored != nullptr ? stored->at("middle").size() : 0);
    if (!from) return calculate_outputs(table);
    std::shared_ptr<IndicatorOutputs> result = compute(table, *from, stored);
    store_memo(signature(table), result);
    return result;
}

}  // namespace tav::indicators
