// indicators/RSIIndicator.hpp
//
// Relative strength index of the closes with Wilder's smoothing (alpha = 1 /
// period), seeded with the first change rather than with an average of the
// first `period` changes, so every row has a value from row 0 on. A row whose
// average loss is 0 (row 0, or prices that only rose) reads 50, not 100.
//
// The average gain and loss are kept beside the memo, so a tail update costs
// O(1) per row. The memo of a full calculation is keyed by the table object
// itself, not its lineage; a tail update leaves no signature, so the next full
// call recomputes.
#pragma once

#include "indicators/BaseIndicator.hpp"

namespace tav::indicators {

class RSIIndicator final : public BaseIndicator {
public:
    static constexpr IndicatorClassInfo CLASS_INFO{"RSI", 14, "#38BDF8", "pane"};

    explicit RSIIndicator(core::Json settings = core::Json::object(), bool visible = true,
                          std::optional<std::string> indicator_id = std::nullopt);

    //! "RSI (14)".
    [[nodiscard]] std::string display_name() const override;
    //! Empty for an empty table. A close that is missing is passed over by both averages.
    [[nodiscard]] SeriesHandle calculate(const core::CandleSeries& table) override;

    [[nodiscard]] bool has_update_incremental() const noexcept override { return true; }
    //! Gives a SeriesHandle and stores it without a signature. Calculates in full without a
    //! memo and its averages, with `changed_from` outside 1..min(memo rows, table rows), or when
    //! the memo was made with another period. Unlike the full path, a missing close makes its
    //! row and the next undefined, after which the averages seed anew.
    [[nodiscard]] IndicatorResult update_incremental(const core::CandleSeries& table,
                                                     std::int64_t changed_from) override;

private:
    //! Rows from `from` on recomputed, into the memo's own series when nothing else shares it.
    [[nodiscard]] std::shared_ptr<IndicatorSeries> compute(const core::CandleSeries& table, std::size_t from,
                                                           const IndicatorSeries* stored);

    IndicatorSeries average_gain_;
    IndicatorSeries average_loss_;
    int memo_period_ = 0;
};

}  // namespace tav::indicators
