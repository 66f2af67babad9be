// replay/ChartModelCandleSource.cpp
#include "replay/ChartModelCandleSource.hpp"

#include "core/ProcessSerial.hpp"
#include "core/SeriesAttributes.hpp"

namespace tav::replay {
namespace {

core::CandleRow row_of(const ovt_engine::Candle& candle) {
    return core::CandleRow{candle.timestamp, candle.open, candle.high, candle.low, candle.close, candle.volume};
}

//! Mirrored rows always carry the volume column, missing entries as NaN.
std::shared_ptr<core::CandleSeries> empty_table() {
    auto table = std::make_shared<core::CandleSeries>();
    table->add_volume_column();
    return table;
}

}  // namespace

ChartModelCandleSource::ChartModelCandleSource(const ovt_engine::ChartModel& chart_model)
    : chart_model_(&chart_model),
      table_(empty_table()),
      source_identity_(core::next_process_serial()) {}

std::shared_ptr<const core::CandleSeries> ChartModelCandleSource::to_dataframe() {
    synchronise();
    return table_;
}

std::int64_t ChartModelCandleSource::current_bar() const {
    return static_cast<std::int64_t>(chart_model_->candle_count());
}

IndicatorChangeToken ChartModelCandleSource::indicator_change_token() const noexcept {
    const ovt_engine::ChartModel& model = *chart_model_;
    return IndicatorChangeToken{source_identity_,          model.replacement_revision(), model.structure_revision(),
                                model.ohlc_revision(),     model.time_revision(),        model.candle_count(),
                                model.revision()};
}

void ChartModelCandleSource::synchronise() {
    const ovt_engine::ChartModel& model = *chart_model_;
    if (synced_revision_ && *synced_revision_ == model.revision()) return;
    const std::size_t count = model.candle_count();
    const ovt_engine::CandleList& candles = model.candles();
    if (count == 0) {
        if (synced_count_ > 0) {
            table_ = empty_table();
            synced_count_ = 0;
            changed_from_ = 0;
            ++rebuild_count_;
        }
    } else if (count < synced_count_ || synced_count_ == 0) {
        rebuild();
    } else if (count > synced_count_) {
        // The candle that was forming at the last read may have taken more
        // ticks before the new one opened: its final prices and volume are
        // mirrored too, so the calculators continue from the closed candle.
        const std::size_t formed = synced_count_ - 1;
        table_->set_row(formed, row_of(candles[formed]));
        changed_from_ = formed;
        table_->reserve(count);
        for (std::size_t i = synced_count_; i < count; ++i) table_->append(row_of(candles[i]));
        synced_count_ = count;
    } else {
        changed_from_ = count - 1;
        table_->set_row(count - 1, row_of(candles[count - 1]));
    }
    synced_revision_ = model.revision();
    stamp();
}

void ChartModelCandleSource::rebuild() {
    const ovt_engine::ChartModel& model = *chart_model_;
    const std::size_t count = model.candle_count();
    std::shared_ptr<core::CandleSeries> table = empty_table();
    table->reserve(count);
    for (std::size_t i = 0; i < count; ++i) table->append(row_of(model.candles()[i]));
    table_ = std::move(table);
    synced_count_ = count;
    changed_from_ = 0;
    ++rebuild_count_;
}

void ChartModelCandleSource::stamp() {
    table_->set_attribute(std::string(core::INDICATOR_SOURCE_IDENTITY_ATTRIBUTE), source_identity_);
    table_->set_attribute(std::string(core::INDICATOR_CHANGED_FROM_ATTRIBUTE),
                          static_cast<std::int64_t>(changed_from_));
}

}  // namespace tav::replay
