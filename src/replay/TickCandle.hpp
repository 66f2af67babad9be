// replay/TickCandle.hpp
//
// One candle built from ticks: the start of its UTC bucket (or, for a seeded
// candle, the time its history row gave) and its prices and volume. The last
// candle of a timeframe's list is the one still forming; all others are
// complete. Volume is NaN for a seeded candle whose row carried none.
#pragma once

#include "core/UtcTime.hpp"

namespace tav::replay {

struct TickCandle {
    core::UtcTime timestamp{};
    double open = 0.0;
    double high = 0.0;
    double low = 0.0;
    double close = 0.0;
    double volume = 0.0;

    friend bool operator==(const TickCandle&, const TickCandle&) = default;
};

}  // namespace tav::replay
