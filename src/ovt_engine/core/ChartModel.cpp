// ovt_engine/core/ChartModel.cpp
#include "ovt_engine/core/ChartModel.hpp"

#include <utility>

#include "core/Errors.hpp"
#include "storage/replay_timezone.hpp"

namespace tav::ovt_engine {

namespace {

std::string presentation_label(std::string_view source, std::string_view operation) {
    std::string label;
    label.reserve(25 + source.size() + 1 + operation.size());
    label.append("OVT candle presentation.").append(source).append(".").append(operation);
    return label;
}

}  // namespace

core::UtcTime canonical_candle_time(const storage::TimeValue& timestamp, std::string_view source,
                                    std::string_view operation) {
    // An instant is already canonical; skip building the label on the replay's hot path.
    if (const auto* instant = timestamp.get_if<core::UtcTime>()) {
        return *instant;
    }
    return storage::require_canonical_utc_datetime(timestamp, presentation_label(source, operation));
}

ChartModel::ChartModel(std::span<const Candle> candles, std::string symbol, std::string timeframe,
                       std::string source)
    : symbol_(std::move(symbol)), timeframe_(std::move(timeframe)), source_(std::move(source)) {
    candles_.reserve(candles.size());
    for (const Candle& candle : candles) {
        candles_.push_back(candle);
    }
}

ChartModel::ChartModel(std::span<const RawCandle> candles, std::string symbol, std::string timeframe,
                       std::string source)
    : candles_(canonical_list(candles, source, "initial")),
      symbol_(std::move(symbol)),
      timeframe_(std::move(timeframe)),
      source_(std::move(source)) {}

void ChartModel::append_candle(const Candle& candle) {
    candles_.push_back(candle);
    ++ohlc_revision_;
    ++time_revision_;
    ++structure_revision_;
    last_changed_index_ = candles_.size() - 1;
    touch();
}

void ChartModel::append_candle(const RawCandle& candle) {
    append_candle(candle.with_timestamp(canonical_candle_time(candle.timestamp, source_, "append")));
}

bool ChartModel::update_latest_candle(const Candle& candle) {
    if (candles_.empty()) {
        throw core::IndexError("Cannot update latest candle on an empty ChartModel.");
    }
    const Candle& last = candles_.back();
    if (candle == last) {
        return false;
    }
    const bool prices_changed = candle.prices() != last.prices();
    const bool time_changed = candle.timestamp != last.timestamp || candle.index != last.index;
    candles_.replace_back(candle);
    if (prices_changed) {
        ++ohlc_revision_;
    }
    if (time_changed) {
        ++time_revision_;
    }
    last_changed_index_ = candles_.size() - 1;
    touch();
    return true;
}

bool ChartModel::update_latest_candle(const RawCandle& candle) {
    if (candles_.empty()) {
        throw core::IndexError("Cannot update latest candle on an empty ChartModel.");
    }
    return update_latest_candle(candle.with_timestamp(canonical_candle_time(candle.timestamp, source_, "update_latest")));
}

void ChartModel::clear() noexcept {
    if (candles_.empty()) {
        return;
    }
    candles_.clear();
    mark_replaced();
}

void ChartModel::set_candles(CandleList candles, std::string symbol, std::string timeframe,
                             std::string source) noexcept {
    candles_.swap(candles);
    symbol_ = std::move(symbol);
    timeframe_ = std::move(timeframe);
    source_ = std::move(source);
    mark_replaced();
}

void ChartModel::set_candles(std::span<const Candle> candles, std::string symbol, std::string timeframe,
                             std::string source) {
    CandleList list;
    list.reserve(candles.size());
    for (const Candle& candle : candles) {
        list.push_back(candle);
    }
    set_candles(std::move(list), std::move(symbol), std::move(timeframe), std::move(source));
}

void ChartModel::set_candles(std::span<const RawCandle> candles, std::string symbol, std::string timeframe,
                             std::string source) {
    CandleList list = canonical_list(candles, source, "set_candles");
    set_candles(std::move(list), std::move(symbol), std::move(timeframe), std::move(source));
}

std::size_t ChartModel::memory_bytes() const noexcept {
    const auto heap_text = [](const std::string& text) {
        return text.capacity() > 15 ? text.capacity() + 1 : std::size_t{0};
    };
    return sizeof(*this) - sizeof(candles_) + candles_.memory_bytes() + heap_text(symbol_) + heap_text(timeframe_) +
           heap_text(source_);
}

CandleList ChartModel::canonical_list(std::span<const RawCandle> candles, std::string_view source,
                                      std::string_view operation) {
    const std::string label = presentation_label(source, operation);
    CandleList list;
    list.reserve(candles.size());
    for (const RawCandle& candle : candles) {
        const auto* instant = candle.timestamp.get_if<core::UtcTime>();
        list.push_back(candle.with_timestamp(instant != nullptr
                                                 ? *instant
                                                 : storage::require_canonical_utc_datetime(candle.timestamp, label)));
    }
    return list;
}

void ChartModel::mark_replaced() noexcept {
    ++ohlc_revision_;
    ++time_revision_;
    ++structure_revision_;
    ++replacement_revision_;
    last_changed_index_.reset();
    touch();
}

}  // namespace tav::ovt_engine
