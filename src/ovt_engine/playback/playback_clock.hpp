// ovt_engine/playback/playback_clock.hpp
//
// The clock arithmetic the chart's playback clocks share: elapsed seconds
// become whole candle steps at a speed, with the fraction carried in an
// accumulator, and the one speed check.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>

#include "core/Errors.hpp"

namespace tav::ovt_engine {

//! Adds `elapsed_seconds` (NaN and negatives count as 0) worth of candles to
//! `accumulator` and takes out the whole steps; answers them (0 when less than one).
inline double take_whole_steps(double& accumulator, double elapsed_seconds, double base_candles_per_second,
                               int speed) noexcept {
    const double elapsed = std::isnan(elapsed_seconds) ? 0.0 : std::max(0.0, elapsed_seconds);
    accumulator += elapsed * base_candles_per_second * speed;
    const double whole = std::floor(accumulator);
    if (!(whole >= 1.0)) {
        return 0.0;  // the fraction waits for the next tick
    }
    accumulator -= whole;
    return whole;
}

//! Throws core::ValueError "Unsupported playback speed: {speed}" unless `speed` is supported.
template <std::size_t N>
void require_supported_speed(const std::array<int, N>& supported, int speed) {
    if (std::find(supported.begin(), supported.end(), speed) == supported.end()) {
        throw core::ValueError("Unsupported playback speed: " + std::to_string(speed));
    }
}

}  // namespace tav::ovt_engine
