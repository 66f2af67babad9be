// indicators/VWMAIndicator.cpp
#include "indicators/VWMAIndicator.hpp"

#include "core/Errors.hpp"
#include "indicators/indicator_math.hpp"

namespace tav::indicators {

VWMAIndicator::VWMAIndicator(core::Json settings, bool visible, std::optional<std::string> indicator_id)
    : MovingAverageIndicator(CLASS_INFO, "VWMA", std::move(settings), visible, std::move(indicator_id)) {}

void VWMAIndicator::require_inputs(const core::CandleSeries& table) const {
    if (!table.has_volume()) throw core::KeyError("'volume'");
}

void VWMAIndicator::add_last_inputs(IndicatorCacheKey& key, const core::CandleSeries& table) const {
    key.add(table.has_volume() ? table.volumes()[table.size() - 1] : 0.0);
}

void VWMAIndicator::compute_rows(const core::CandleSeries& table, PriceSource source, std::size_t window,
                                 std::size_t first, std::span<double> out) const {
    const std::size_t start = first + 1 - window;
    std::vector<double> scratch;
    const auto prices = price_values(table, source, start, table.size(), scratch);
    const auto volumes = table.volumes().subspan(start);
    std::vector<double> weighted(prices.size());
    for (std::size_t k = 0; k < weighted.size(); ++k) weighted[k] = prices[k] * volumes[k];
    std::vector<double> denominators(out.size());
    window_sums(weighted, window, out);
    window_sums(volumes, window, denominators);
    // A sum of zeros is exactly 0, so a window without volume is caught here;
    // a NaN price or volume has already made both sums NaN.
    for (std::size_t k = 0; k < out.size(); ++k) {
        out[k] = denominators[k] == 0.0 ? NaN : out[k] / denominators[k];
    }
}

}  // namespace tav::indicators
