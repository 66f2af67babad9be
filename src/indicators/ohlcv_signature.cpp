// indicators/ohlcv_signature.cpp
#include "indicators/ohlcv_signature.hpp"

namespace tav::indicators {

IndicatorCacheKey ohlcv_signature(SourceIdentity source, const core::CandleSeries& table, int period) {
    const std::size_t last = table.size() - 1;
    IndicatorCacheKey key(std::move(source), table.size());
    key.add(table.times()[0]).add(table.times()[last]);
    key.add(table.opens()[last]).add(table.highs()[last]).add(table.lows()[last]).add(table.closes()[last]);
    key.add(table.has_volume() ? table.volumes()[last] : 0.0);
    key.add(period);
    return key;
}

IndicatorCacheKey hlc_signature(SourceIdentity source, const core::CandleSeries& table) {
    const std::size_t last = table.size() - 1;
    IndicatorCacheKey key(std::move(source), table.size());
    key.add(table.times()[last]).add(table.highs()[last]).add(table.lows()[last]).add(table.closes()[last]);
    return key;
}

}  // namespace tav::indicators
