// indicator_engine_v2/RandomCandles.hpp
//
// Seeded random-walk candle tables with volume for the adapter and parity tests.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <random>

#include "core/CandleSeries.hpp"

namespace tav::indicator_engine_v2::test {

//! `rows` fifteen-minute candles from 2024-03-04 00:00 UTC, a random walk around 1.1.
inline std::shared_ptr<core::CandleSeries> random_candles(int rows, std::uint32_t seed, bool with_volume = true) {
    std::mt19937 engine(seed);
    std::normal_distribution<double> step(0.0, 0.0008);
    std::uniform_real_distribution<double> wick(0.0, 0.0006);
    std::uniform_real_distribution<double> volume(0.0, 500.0);
    auto table = std::make_shared<core::CandleSeries>();
    const core::UtcTime start = std::chrono::sys_days{std::chrono::year{2024} / std::chrono::March / 4};
    double close = 1.1;
    for (int i = 0; i < rows; ++i) {
        const double open = close;
        close = open + step(engine);
        const double high = std::max(open, close) + wick(engine);
        const double low = std::min(open, close) - wick(engine);
        std::optional<double> v;
        if (with_volume) v = (i % 17 == 5) ? 0.0 : volume(engine);
        table->append(start + std::chrono::minutes(15 * i), open, high, low, close, v);
    }
    return table;
}

}  // namespace tav::indicator_engine_v2::test
