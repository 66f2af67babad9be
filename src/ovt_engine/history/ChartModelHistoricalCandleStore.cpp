// ovt_engine/history/ChartModelHistoricalCandleStore.cpp
#include "ovt_engine/history/ChartModelHistoricalCandleStore.hpp"

namespace tav::ovt_engine {

std::int64_t ChartModelHistoricalCandleStore::revision() const {
    return static_cast<std::int64_t>(model_->ohlc_revision());
}

std::int64_t ChartModelHistoricalCandleStore::candle_count() const {
    return static_cast<std::int64_t>(model_->candle_count());
}

HistoricalCandle ChartModelHistoricalCandleStore::candle_at(std::int64_t index) const {
    const Candle& candle = model_->candles()[static_cast<std::size_t>(index)];
    return HistoricalCandle{index, candle.open, candle.high, candle.low, candle.close};
}

std::optional<std::int64_t> ChartModelHistoricalCandleStore::replacement_revision() const {
    return static_cast<std::int64_t>(model_->replacement_revision());
}

std::optional<std::int64_t> ChartModelHistoricalCandleStore::last_changed_index() const {
    const auto index = model_->last_changed_index();
    if (!index) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(*index);
}

std::optional<std::int64_t> ChartModelHistoricalCandleStore::structure_revision() const {
    return static_cast<std::int64_t>(model_->structure_revision());
}

}  // namespace tav::ovt_engine
