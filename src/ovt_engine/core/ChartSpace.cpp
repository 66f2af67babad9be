// ovt_engine/core/ChartSpace.cpp
#include "ovt_engine/core/ChartSpace.hpp"

#include <cmath>

namespace tav::ovt_engine {

bool ChartSpace::set_market_bounds(long long candle_count) noexcept {
    const double new_end = std::max(1.0, static_cast<double>(std::max(0LL, candle_count)));
    if (market_start == 0.0 && market_end == new_end) {
        return false;
    }
    const double previous_start = std::min(logical_start, visible_start);
    const bool reserved_future = future_margin > 0.0 || logical_end > market_end;
    const double previous_end = reserved_future ? std::max(logical_end, visible_end) : market_end;

    market_start = 0.0;
    market_end = new_end;
    logical_start = std::min(0.0, previous_start);
    logical_end = std::max(market_end + std::max(0.0, configured_future_margin), previous_end);
    future_margin = std::max(0.0, logical_end - market_end);
    visible_start = std::min(std::max(visible_start, logical_start), logical_end);
    visible_end = std::min(std::max(visible_end, visible_start + 1.0), logical_end);
    return true;
}

bool ChartSpace::set_market_bounds(double candle_count) noexcept {
    if (!(candle_count > 0.0)) {  // also NaN
        return set_market_bounds(0LL);
    }
    if (candle_count >= 9.0e18) {
        return set_market_bounds(static_cast<long long>(9.0e18));
    }
    return set_market_bounds(static_cast<long long>(std::trunc(candle_count)));
}

}  // namespace tav::ovt_engine
