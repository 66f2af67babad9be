// replay/ChartModelCandleSource.hpp
//
// Keeps a candle table in step with the chart model during tick replay
// without rebuilding it on every tick: a tick normally changes only the
// forming candle, so one row is rewritten; candles completed in a burst are
// appended in one go; only a model that shrank or emptied is mirrored afresh.
// Rows before the previously mirrored count are never rewritten between
// rebuilds, so the owner drops the source whenever the model's content is
// replaced (a timeframe switch, a new tick chart, a new simulation).
//
// After every synchronisation the table carries its lineage (the source's
// serial, fixed for the source's life) and the first row that may differ from
// the previous mirror, which indicator calculators use to extend instead of
// recompute. GUI thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "core/CandleSeries.hpp"
#include "ovt_engine/core/ChartModel.hpp"
#include "replay/CandleSource.hpp"

namespace tav::replay {

//! Changes exactly when the candles' times, prices, volumes or structure
//! change or the model was replaced: the volume indicators read the forming
//! candle's volume, which a tick can change alone.
struct IndicatorChangeToken {
    std::uint64_t source_identity = 0;
    std::uint64_t replacement_revision = 0;
    std::uint64_t structure_revision = 0;
    std::uint64_t ohlc_revision = 0;
    std::uint64_t time_revision = 0;
    std::size_t candle_count = 0;
    std::uint64_t revision = 0;

    bool operator==(const IndicatorChangeToken&) const = default;
};

class ChartModelCandleSource final : public CandleSource {
public:
    //! `chart_model` must outlive the source.
    explicit ChartModelCandleSource(const ovt_engine::ChartModel& chart_model);

    //! Synchronises, then returns the mirrored table: the same object between
    //! rebuilds, extended or updated in place.
    [[nodiscard]] std::shared_ptr<const core::CandleSeries> to_dataframe() override;
    //! The model's candle count.
    [[nodiscard]] std::int64_t current_bar() const override;

    [[nodiscard]] IndicatorChangeToken indicator_change_token() const noexcept;

    [[nodiscard]] const ovt_engine::ChartModel& chart_model() const noexcept { return *chart_model_; }
    [[nodiscard]] std::uint64_t source_identity() const noexcept { return source_identity_; }
    [[nodiscard]] std::size_t rebuild_count() const noexcept { return rebuild_count_; }
    [[nodiscard]] std::size_t synced_count() const noexcept { return synced_count_; }
    [[nodiscard]] std::size_t changed_from() const noexcept { return changed_from_; }

private:
    void synchronise();
    void rebuild();
    void stamp();

    const ovt_engine::ChartModel* chart_model_;
    std::shared_ptr<core::CandleSeries> table_;
    std::size_t synced_count_ = 0;
    std::optional<std::uint64_t> synced_revision_;
    std::size_t changed_from_ = 0;
    std::uint64_t source_identity_;
    std::size_t rebuild_count_ = 0;
};

}  // namespace tav::replay
