// indicators/MovingAverageIndicator.hpp
//
// What the windowed moving averages over a chosen price share: the settings
// `period` and `price_source`, the display name "<name> (<period>, <source>)",
// the memo keyed by (source identity, rows, last time, last price, extra last
// inputs, period, source), and a tail update that keeps the stored rows before
// `changed_from` (in place when nothing else holds the memo) and recomputes each
// later row from its own window. Every row is
// a direct window sum, so a tail update equals a full calculation bit for bit.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

#include "indicators/BaseIndicator.hpp"
#include "indicators/price_series.hpp"

namespace tav::indicators {

class MovingAverageIndicator : public BaseIndicator {
public:
    //! The normalised `price_source` setting ("close" for anything unknown).
    [[nodiscard]] std::string_view price_source() const;

    //! "SMA (20, close)": the effective period and the normalised source.
    [[nodiscard]] std::string display_name() const override;

    //! An empty series for an empty table (not stored); the memo itself on an
    //! equal signature; otherwise a full calculation, stored with its signature.
    [[nodiscard]] SeriesHandle calculate(const core::CandleSeries& table) override;

    [[nodiscard]] bool has_update_incremental() const noexcept override { return true; }
    //! Always a SeriesHandle. Falls back to `calculate` without a stored series,
    //! when `changed_from` is not within 1..min(stored length, rows), or when the
    //! stored series was made with another period or price source.
    [[nodiscard]] IndicatorResult update_incremental(const core::CandleSeries& table,
                                                     std::int64_t changed_from) override;

protected:
    //! Copies `settings` (null counts as empty) and seeds "price_source" "close" before the base seeds.
    MovingAverageIndicator(const IndicatorClassInfo& class_info, std::string name, core::Json settings,
                           bool visible, std::optional<std::string> indicator_id);

    //! Throws when the table lacks a column the average reads; nothing by default.
    virtual void require_inputs(const core::CandleSeries& /*table*/) const {}
    //! Adds the last-row inputs read besides the price (VWMA: the volume); nothing by default.
    virtual void add_last_inputs(IndicatorCacheKey& /*key*/, const core::CandleSeries& /*table*/) const {}
    //! out[k] = the average of row first + k, for rows first .. table.size() - 1;
    //! first >= window - 1 and window <= table.size().
    virtual void compute_rows(const core::CandleSeries& table, PriceSource source, std::size_t window,
                              std::size_t first, std::span<double> out) const = 0;

private:
    [[nodiscard]] static core::Json seeded(core::Json settings);
    [[nodiscard]] IndicatorCacheKey signature(const core::CandleSeries& table, int period, PriceSource source) const;
    //! Rows before `from` kept from `stored` (the memo's series, or null when `from` is 0), the rest computed.
    [[nodiscard]] std::shared_ptr<IndicatorSeries> compute(const core::CandleSeries& table, int period,
                                                           PriceSource source, std::size_t from,
                                                           const IndicatorSeries* stored);
    void remember(IndicatorCacheKey key, std::shared_ptr<IndicatorSeries> result, int period, PriceSource source);

    int memo_period_ = 0;
    PriceSource memo_source_ = PriceSource::CLOSE;
};

}  // namespace tav::indicators
