// indicators/CCIIndicator.hpp
//
// Commodity Channel Index over the typical price (high + low + close) / 3:
// (TP - window mean) / (0.015 * mean absolute deviation from the window mean).
// Every row comes from its own window, so a tail update equals a full
// calculation bit for bit; the cost is one window of `period` values per row.
#pragma once

#include "indicators/BaseIndicator.hpp"

namespace tav::indicators {

class CCIIndicator final : public BaseIndicator {
public:
    static constexpr IndicatorClassInfo CLASS_INFO{"CCI", 20, "#F97316", "pane"};

    explicit CCIIndicator(core::Json settings = core::Json::object(), bool visible = true,
                          std::optional<std::string> indicator_id = std::nullopt);

    //! "CCI (20)".
    [[nodiscard]] std::string display_name() const override;
    //! NaN without a full window and where the mean deviation is 0 (a window of
    //! equal typical prices counts as 0 exactly).
    [[nodiscard]] SeriesHandle calculate(const core::CandleSeries& table) override;

    [[nodiscard]] bool has_update_incremental() const noexcept override { return true; }
    //! Gives a SeriesHandle; stores it without a signature (the next `calculate` recomputes).
    [[nodiscard]] IndicatorResult update_incremental(const core::CandleSeries& table,
                                                     std::int64_t changed_from) override;

private:
    //! Rows from `from` on recomputed into the memo's own series when nothing else shares it, else into a copy.
    [[nodiscard]] std::shared_ptr<IndicatorSeries> compute(const core::CandleSeries& table, std::size_t from,
                                                           const IndicatorSeries* stored);
};

}  // namespace tav::indicators
