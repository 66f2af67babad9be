// indicators/WilliamsRIndicator.hpp
//
// Williams %R: where the close lies below the highest high of the last `period`
// rows, as a share of that window's range, from 0 (at the high) to -100 (at the
// low). NaN during the warm-up, for a flat window and for a window holding a NaN.
// Every row comes from its own window, so a tail update equals a full
// calculation bit for bit; it leaves no signature, so the next full call recomputes.
#pragma once

#include "indicators/BaseIndicator.hpp"

namespace tav::indicators {

class WilliamsRIndicator final : public BaseIndicator {
public:
    static constexpr IndicatorClassInfo CLASS_INFO{"WILLIAMS_R", 14, "#A78BFA", "pane"};

    explicit WilliamsRIndicator(core::Json settings = core::Json::object(), bool visible = true,
                                std::optional<std::string> indicator_id = std::nullopt);

    //! "Williams %R (14)".
    [[nodiscard]] std::string display_name() const override;
    //! Empty for an empty table.
    [[nodiscard]] SeriesHandle calculate(const core::CandleSeries& table) override;

    [[nodiscard]] bool has_update_incremental() const noexcept override { return true; }
    //! Gives a SeriesHandle and stores it without a signature. Calculates in full without a
    //! memo, with `changed_from` outside 1..min(memo rows, table rows), or when the memo was
    //! made with another period.
    [[nodiscard]] IndicatorResult update_incremental(const core::CandleSeries& table,
                                                     std::int64_t changed_from) override;

private:
    [[nodiscard]] std::shared_ptr<IndicatorSeries> compute(const core::CandleSeries& table, std::size_t from,
                                                           const IndicatorSeries* stored);

    int memo_period_ = 0;
};

}  // namespace tav::indicators
