// storage/candle_timeframe_inference.hpp
//
// The timeframe of loaded candles, inferred from the spacing of the bars. The
// median gap decides, so weekend and holiday gaps of daily bars and a few
// missing bars do not move the answer.
#pragma once

#include <span>
#include <string>

#include "core/UtcTime.hpp"

namespace tav::storage {

//! "M1" for fewer than two times. Otherwise the median gap between consecutive
//! times (ascending), rounded to whole minutes with halves to even, maps to
//! "MN1" (from 40320 minutes: 28 days, so every calendar month qualifies),
//! "W1" (10080), "D1" (1440), "H4" (240), "H1" (60), "M30", "M15", "M5", else
//! "M1"; a gap between two timeframes falls to the shorter one.
[[nodiscard]] std::string infer_source_timeframe(std::span<const core::UtcTime> times);

}  // namespace tav::storage
