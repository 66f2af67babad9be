// ovt_engine/history/ChartModelHistoricalCandleStore.hpp
//
// The historical candle layer's view of a chart model, which it references
// and does not own: the revision is the model's OHLC revision, and the
// replacement, structure and last-changed figures are the model's own.
#pragma once

#include "ovt_engine/core/ChartModel.hpp"
#include "ovt_engine/history/HistoricalCandle.hpp"

namespace tav::ovt_engine {

class ChartModelHistoricalCandleStore final : public HistoricalCandleStore {
public:
    //! `model` must outlive the store.
    explicit ChartModelHistoricalCandleStore(const ChartModel& model) noexcept : model_(&model) {}

    [[nodiscard]] std::int64_t revision() const override;
    [[nodiscard]] std::int64_t candle_count() const override;
    [[nodiscard]] HistoricalCandle candle_at(std::int64_t index) const override;
    [[nodiscard]] std::optional<std::int64_t> replacement_revision() const override;
    [[nodiscard]] std::optional<std::int64_t> last_changed_index() const override;
    [[nodiscard]] std::optional<std::int64_t> structure_revision() const override;

private:
    const ChartModel* model_;
};

}  // namespace tav::ovt_engine
