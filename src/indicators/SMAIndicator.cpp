// indicators/SMAIndicator.cpp
#include "indicators/SMAIndicator.hpp"

#include "indicators/indicator_math.hpp"

namespace tav::indicators {

SMAIndicator::SMAIndicator(core::Json settings, bool visible, std::optional<std::string> indicator_id)
    : MovingAverageIndicator(CLASS_INFO, "SMA", std::move(settings), visible, std::move(indicator_id)) {}

void SMAIndicator::compute_rows(const core::CandleSeries& table, PriceSource source, std::size_t window,
                                std::size_t first, std::span<double> out) const {
    std::vector<double> scratch;
    const auto prices = price_values(table, source, first + 1 - window, table.size(), scratch);
    window_sums(prices, window, out);
    const auto divisor = static_cast<double>(window);
    for (double& value : out) value /= divisor;
}

}  // namespace tav::indicators
