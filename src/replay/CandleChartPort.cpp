// replay/CandleChartPort.cpp
#include "replay/CandleChartPort.hpp"

#include <utility>
#include <vector>

namespace tav::replay {

namespace {
std::string or_current(const std::string& given, const std::string& current) {
    return given.empty() ? current : given;
}
}  // namespace

void CandleChartPort::replace_replay_candle_list(ovt_engine::CandleList candles, std::int64_t current_bar,
                                                 const std::string& symbol, const std::string& timeframe,
                                                 const std::string& source) {
    const std::vector<ovt_engine::Candle> held(candles.begin(), candles.end());
    replace_replay_candles(held, current_bar, symbol, timeframe, source);
}

void ChartModelCandlePort::replace_replay_candles(std::span<const ovt_engine::Candle> candles,
                                                  std::int64_t /*current_bar*/, const std::string& symbol,
                                                  const std::string& timeframe, const std::string& source) {
    model_.set_candles(candles, or_current(symbol, model_.symbol()), or_current(timeframe, model_.timeframe()),
                       or_current(source, model_.source()));
}

void ChartModelCandlePort::replace_replay_candle_list(ovt_engine::CandleList candles, std::int64_t /*current_bar*/,
                                                      const std::string& symbol, const std::string& timeframe,
                                                      const std::string& source) {
    model_.set_candles(std::move(candles), or_current(symbol, model_.symbol()),
                       or_current(timeframe, model_.timeframe()), or_current(source, model_.source()));
}

}  // namespace tav::replay
