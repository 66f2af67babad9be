// replay/CandleAggregator.hpp
//
// Builds the candles of one timeframe from a whole in-memory tick store: the
// one-minute source candles of a loaded tick CSV, or any timeframe for the
// chart's market-data adapter. Buckets are left-closed and labelled by their
// start, with the rules of the tick timeframes (the store's times are UTC
// instants, so the buckets are UTC ones). The open, high, low and close are
// the bucket's first, largest, smallest and last mid; the volume is the sum
// of the volumes present (missing when none is).
//
// Built tables are cached per timeframe. The key holds, beside the timeframe,
// the tick count and the first and last tick times, a digest of the tick
// columns: a store reloaded with changed ticks but the same count and end
// times must not be served the table of its earlier content.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>

#include "core/CandleSeries.hpp"
#include "core/UtcTime.hpp"
#include "storage/TickStore.hpp"

namespace tav::replay {

//! One row of an aggregated table, by value.
struct Candle {
    core::UtcTime timestamp{};
    double open = 0.0;
    double high = 0.0;
    double low = 0.0;
    double close = 0.0;
    //! NaN when the bucket had no volume values.
    double volume = 0.0;
};

class CandleAggregator {
public:
    static constexpr std::array<std::string_view, 6> CANDLE_COLUMNS{"timestamp", "open", "high",
                                                                     "low",       "close", "volume"};

    //! `store` must outlive the aggregator.
    explicit CandleAggregator(const storage::TickStore& store) noexcept : store_(&store) {}

    //! The table of `timeframe`, made current; the same object for an unchanged
    //! store. ValueError "Unsupported candle timeframe: {timeframe}".
    const core::CandleSeries& build_candles(std::string_view timeframe);
    //! Row `index` of the current table; IndexError "Candle index out of range: {index}".
    [[nodiscard]] Candle get_candle(std::int64_t index) const;
    [[nodiscard]] std::int64_t candle_count() const noexcept { return static_cast<std::int64_t>(current_->size()); }
    //! The current table itself.
    [[nodiscard]] const core::CandleSeries& dataframe() const noexcept { return *current_; }
    //! The timeframe of the last build, empty before the first.
    [[nodiscard]] const std::string& timeframe() const noexcept { return timeframe_; }

    //! The digest of the tick columns (times, mids, volumes) the cache keys on.
    [[nodiscard]] static std::uint64_t content_digest(const core::TickSeries& ticks) noexcept;

private:
    [[nodiscard]] static std::shared_ptr<const core::CandleSeries> empty_table();

    using Key = std::tuple<std::string, std::size_t, core::UtcTime, core::UtcTime, std::uint64_t>;

    const storage::TickStore* store_;
    std::string timeframe_;
    std::shared_ptr<const core::CandleSeries> empty_ = empty_table();
    std::shared_ptr<const core::CandleSeries> current_ = empty_;
    std::map<Key, std::shared_ptr<const core::CandleSeries>> cache_;
};

}  // namespace tav::replay
