// indicators/ATRIndicator.hpp
//
// Average True Range: Wilder's smoothing (alpha = 1 / period) of the true range,
// seeded with the first row's high - low.
#pragma once

#include "indicators/BaseIndicator.hpp"

namespace tav::indicators {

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
