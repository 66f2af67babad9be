// bench/indicators/BenchTables.hpp
//
// The candle table every indicator benchmark runs on: a seeded random walk of
// one-minute bars carrying a lineage token, so tail updates may extend memos.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <random>

#include "core/CandleSeries.hpp"

namespace tav::indicators::bench {

inline core::CandleSeries random_table(std::size_t rows, bool with_volume = true) {
    std::mt19937 rng(42);
    std::normal_distribution<double> step(0.0, 1.0);
    std::uniform_real_distribution<double> spread(0.0, 1.0);
    std::uniform_real_distribution<double> size(0.0, 500.0);
    core::CandleSeries table;
    table.reserve(rows);
    double close = 1000.0;
    for (std::size_t i = 0; i < rows; ++i) {
        const double open = close;
        close += step(rng);
        const double high = std::max(open, close) + spread(rng);
        const double low = std::min(open, close) - spread(rng);
        if (with_volume) {
            table.append(core::UtcTime{std::chrono::minutes(i)}, open, high, low, close, size(rng));
        } else {
            table.append(core::UtcTime{std::chrono::minutes(i)}, open, high, low, close);
        }
    }
    table.set_attribute("indicator_source_identity", "bench");
    return table;
}

}  // namespace tav::indicators::bench
