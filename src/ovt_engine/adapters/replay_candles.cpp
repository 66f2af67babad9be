// ovt_engine/adapters/replay_candles.cpp
#include "ovt_engine/adapters/replay_candles.hpp"

namespace tav::ovt_engine {

std::vector<Candle> candles_from_dataframe(const core::CandleSeries* frame) {
    std::vector<Candle> candles;
    if (frame == nullptr || frame->empty()) {
        return candles;
    }
    // The table's times are canonical UTC instants already, so no row can fail here.
    const auto times = frame->times();
    const auto opens = frame->opens();
    const auto highs = frame->highs();
    const auto lows = frame->lows();
    const auto closes = frame->closes();
    const bool has_volume = frame->has_volume();
    const auto volumes = frame->volumes();
    candles.reserve(times.size());
    for (std::size_t k = 0; k < times.size(); ++k) {
        candles.push_back(Candle{static_cast<std::int64_t>(k), times[k], opens[k], highs[k], lows[k], closes[k],
                                 has_volume ? volumes[k] : 0.0});
    }
    return candles;
}

}  // namespace tav::ovt_engine
