// replay/CandleChartPort.cpp
#include "replay/CandleChartPort.hpp"

namespace tav::replay {

namespace {
std::string or_current(const std::string& given, const std::string& current) {
    return given.empty() ? current : given;
}
}  // namespace

void ChartModelCandlePort::replace_replay_candles(std::span<const ovt_engine::Candle> candles,
                                                  std::int64_t /*current_bar*/, const std::string& symbol,
                                                  const std::string& timeframe, const std::string& source) {
    model_.set_candles(candles, or_current(symbol, model_.symbol()), or_current(timeframe, model_.timeframe()),
                       or_current(source, model_.source()));
}

}  // namespace tav::replay
