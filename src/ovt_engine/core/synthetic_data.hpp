// ovt_engine/core/synthetic_data.hpp
//
// Demonstration candles for a chart that has no market data: a slow wave and
// drift around 1.1 with random closes and wicks, one candle a minute from
// 2024-01-01 00:00 UTC. The same count and seed give the same candles on every
// platform, because the generator and its draws are this module's own.
#pragma once

#include <cstdint>
#include <vector>

#include "ovt_engine/core/Candle.hpp"

namespace tav::ovt_engine {

//! max(0, count) one-minute candles without volume, indexed from 0.
[[nodiscard]] std::vector<Candle> generate_synthetic_ohlc(std::int64_t count, std::uint64_t seed = 42);

}  // namespace tav::ovt_engine
