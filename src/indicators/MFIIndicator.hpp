// indicators/MFIIndicator.hpp
//
// Money flow index over `period` rows. Each row's raw money flow (typical price
// (high + low + close) / 3 times volume) counts as positive when the typical
// price rose from the previous row, negative when it fell, and not at all when
// it stayed (row 0 carries none). MFI = 100 - 100 / (1 + positive / negative)
// over the window's rows; 100 without negative flow, NaN without any flow.
// The window counts rows, so its first value, at row period - 1, holds at most
// period - 1 flows. A NaN volume on a row that carries flow makes its windows NaN.
//
// Reads the "volume" column; the owner gates it on the dataset's volume
// capability first. Every row's sums are direct sums over its own window, so a
// tail update equals a full calculation bit for bit and costs O(period) per row.
#pragma once

#include "indicators/BaseIndicator.hpp"

namespace tav::indicators {

class MFIIndicator final : public BaseIndicator {
public:
    static constexpr IndicatorClassInfo CLASS_INFO{"MFI", 14, "#34D399", "pane"};

    explicit MFIIndicator(core::Json settings = core::Json::object(), bool visible = true,
                          std::optional<std::string> indicator_id = std::nullopt);

    //! "MFI (14)".
    [[nodiscard]] std::string display_name() const override;
    //! Empty for an empty table; throws KeyError "'volume'" for a table without a volume column.
    [[nodiscard]] SeriesHandle calculate(const core::CandleSeries& table) override;

    [[nodiscard]] bool has_update_incremental() const noexcept override { return true; }
    //! Gives a SeriesHandle, stored with this table's signature. Calculates in full without a
    //! memo, with `changed_from` outside 1..min(memo rows, table rows), or when the memo was
    //! made with another period. Throws like `calculate`.
    [[nodiscard]] IndicatorResult update_incremental(const core::CandleSeries& table,
                                                     std::int64_t changed_from) override;

private:
    [[nodiscard]] IndicatorCacheKey signature(const core::CandleSeries& table) const;
    [[nodiscard]] std::shared_ptr<IndicatorSeries> compute(const core::CandleSeries& table, std::size_t from,
                                                           const IndicatorSeries* stored);

    int memo_period_ = 0;
};

}  // namespace tav::indicators
