// ovt_engine/adapters/MarketDataSnapshot.hpp
//
// A candle series ready for the chart, with what it is and where it came
// from. Immutable once built.
#pragma once

#include <string>
#include <vector>

#include "ovt_engine/core/Candle.hpp"

namespace tav::ovt_engine {

struct MarketDataSnapshot {
    std::vector<Candle> candles;  //!< in table order, indexed 0 .. n - 1
    std::string symbol;
    std::string timeframe;
    std::string source;                   //!< a file path, the caller's text, or "dataframe"
    std::string dataset_type = "candle";  //!< "candle", or "tick" for candles built from ticks
};

}  // namespace tav::ovt_engine
