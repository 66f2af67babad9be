// indicators/ATRIndicator.hpp
//
// Average True Range: Wilder's smoothing (alpha = 1 / period) of the true range,
// seeded with the first row's high - low. The row kernel is shared with the
// channels built on it (Keltner Channel, Supertrend), which differ from the
// ATR line only in what an undefined true range does to the rest of the line.
#pragma once

#include <cstddef>
#include <span>

#include "indicators/BaseIndicator.hpp"

namespace tav::indicators {

//! What Wilder's smoothing makes of a row whose true range is undefined (a NaN price).
enum class UndefinedRange {
    //! The row repeats the previous average; rows before the first defined range stay NaN.
    CARRY,
    //! The plain recursion ATR[0] = TR[0], ATR[i] = (1 - 1/n) ATR[i - 1] + TR[i] / n:
    //! the row and every later one are NaN.
    PROPAGATE,
};

//! Writes the average true range of rows [from, table.size()) into atr[from ..];
//! atr[from - 1] is read as the previous average when from > 0. `atr` has table.size() entries.
void wilder_average_true_range(const core::CandleSeries& table, int period, std::size_t from,
                               std::span<double> atr, UndefinedRange undefined) noexcept;

class ATRIndicator final : public BaseIndicator {
public:
    static constexpr IndicatorClassInfo CLASS_INFO{"ATR", 14, "#F97316", "pane"};

    explicit ATRIndicator(core::Json settings = core::Json::object(), bool visible = true,
                          std::optional<std::string> indicator_id = std::nullopt);

    //! "ATR (14)".
    [[nodiscard]] std::string display_name() const override;
    //! Empty for an empty table. The memo is keyed by the table object itself, not its lineage.
    [[nodiscard]] SeriesHandle calculate(const core::CandleSeries& table) override;

    [[nodiscard]] bool has_update_incremental() const noexcept override { return true; }
    //! Gives a SeriesHandle. Stores the series without a signature, so the next
    //! `calculate` recomputes the whole table.
    [[nodiscard]] IndicatorResult update_incremental(const core::CandleSeries& table,
                                                     std::int64_t changed_from) override;

private:
    //! Rows from `from` on recomputed into the memo's own series when nothing else shares it, else into a copy.
    [[nodiscard]] std::shared_ptr<IndicatorSeries> compute(const core::CandleSeries& table, std::size_t from,
                                                           const IndicatorSeries* stored);
};

}  // namespace tav::indicators
