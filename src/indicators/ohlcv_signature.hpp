// indicators/ohlcv_signature.hpp
//
// The input signatures the calculators build for their memo.
#pragma once

#include "indicators/IndicatorCacheKey.hpp"

namespace tav::indicators {

//! Rows, first and last time, the last row's open, high, low, close and volume
//! (0 without a volume column), then the period. `table` must not be empty.
[[nodiscard]] IndicatorCacheKey ohlcv_signature(SourceIdentity source, const core::CandleSeries& table, int period);

//! Rows, last time and the last row's high, low and close. `table` must not be empty.
[[nodiscard]] IndicatorCacheKey hlc_signature(SourceIdentity source, const core::CandleSeries& table);

}  // namespace tav::indicators
