// indicators/WMAIndicator.cpp
#include "indicators/WMAIndicator.hpp"

#include "indicators/indicator_math.hpp"

namespace tav::indicators {

WMAIndicator::WMAIndicator(core::Json settings, bool visible, std::optional<std::string> indicator_id)
    : MovingAverageIndicator(CLASS_INFO, "WMA", std::move(settings), visible, std::move(indicator_id)) {}

void WMAIndicator::compute_rows(const core::CandleSeries& table, PriceSource source, std::size_t window,
                                std::size_t first, std::span<double> out) const {
    std::vector<double> scratch;
    const auto prices = price_values(table, source, first + 1 - window, table.size(), scratch);
    weighted_window_sums(prices, window, out);
    // In floating point: p (p + 1) overflows int long before p does.
    const auto p = static_cast<double>(window);
    const double divisor = p * (p + 1.0) / 2.0;
    for (double& value : out) value /= divisor;
}

}  // namespace tav::indicators
