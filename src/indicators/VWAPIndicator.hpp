// indicators/VWAPIndicator.hpp
//
// Volume-weighted average price of the chosen price ("hlc3" unless set),
// restarting at 00:00 UTC: each row's value is the running sum of price *
// volume since the start of its UTC day over the running volume of that day.
// NaN while a day has no volume yet; a NaN price or volume makes the rest of
// its day NaN and the next day starts afresh. Reads the "volume" column; the
// owner gates it on the dataset's volume capability first.
//
// A replay appends one row per step, so the running sums live in buffers that
// grow by doubling, and the result series is itself the values buffer: an
// appended row costs O(1) and allocates only when the capacity is passed,
// provided the caller has let go of the previous result. A caller that still
// holds it keeps an untouched series of its own; the next result is then a
// fresh buffer, so nothing anyone holds ever changes or dangles.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "indicators/BaseIndicator.hpp"
#include "indicators/price_series.hpp"

namespace tav::indicators {

//! The UTC day of an instant: the instant cut to its UTC midnight.
[[nodiscard]] core::UtcTime utc_session_key(core::UtcTime time) noexcept;
//! The UTC day of every instant.
[[nodiscard]] std::vector<core::UtcTime> utc_session_keys(std::span<const core::UtcTime> times);

class VWAPIndicator final : public BaseIndicator {
public:
    static constexpr IndicatorClassInfo CLASS_INFO{"VWAP", 20, "#22D3EE", "overlay"};
    //! The smallest buffer a full calculation creates.
    static constexpr std::size_t MIN_CAPACITY = 16;

    //! Copies `settings`, seeding "price_source" "hlc3" and the base keys when absent ("period" plays no part).
    explicit VWAPIndicator(core::Json settings = core::Json::object(), bool visible = true,
                           std::optional<std::string> indicator_id = std::nullopt);

    //! "hlc3" when the setting is absent; otherwise the normalised setting ("close" for anything unknown).
    [[nodiscard]] std::string_view price_source() const;
    //! "VWAP (hlc3, UTC daily)".
    [[nodiscard]] std::string display_name() const override;

    //! Empty for an empty table (buffers untouched). Throws KeyError "'volume'" for a table without volume.
    [[nodiscard]] SeriesHandle calculate(const core::CandleSeries& table) override;

    [[nodiscard]] bool has_update_incremental() const noexcept override { return true; }
    //! Gives a SeriesHandle, stored with this table's signature. Falls back to `calculate`
    //! without a stored result and buffers, when `changed_from` is not within
    //! 1..min(rows, stored length, buffer length), or when the price source changed.
    [[nodiscard]] IndicatorResult update_incremental(const core::CandleSeries& table,
                                                     std::int64_t changed_from) override;

    //! The capacity of the buffers: max(16, the smallest power of two above the row count)
    //! after a full calculation, doubled (or raised to the row count) when a tail update outgrows it.
    [[nodiscard]] std::size_t buffer_capacity() const noexcept { return capacity_; }
    //! The number of rows the buffers hold.
    [[nodiscard]] std::size_t buffer_length() const noexcept { return sums_.keys.size(); }

private:
    //! The running state of each row: its UTC day and its day's sums so far.
    struct SessionSums {
        std::vector<core::UtcTime> keys;
        std::vector<double> numerators;
        std::vector<double> volumes;

        void reserve(std::size_t capacity);
        void resize(std::size_t rows);
    };

    [[nodiscard]] static core::Json seeded(core::Json settings);
    [[nodiscard]] IndicatorCacheKey signature(const core::CandleSeries& table, PriceSource source) const;
    //! Rows from `from` on recomputed; the earlier ones are those of `stored` and the buffers.
    [[nodiscard]] std::shared_ptr<IndicatorSeries> compute(const core::CandleSeries& table, PriceSource source,
                                                           std::size_t from, const IndicatorSeries* stored);
    //! The values buffer of `rows` rows and `capacity` room: the memo's own series when
    //! nothing else holds it, else a new one with the first `from` values of `stored`.
    [[nodiscard]] std::shared_ptr<IndicatorSeries> values_buffer(std::size_t from, std::size_t rows,
                                                                 std::size_t capacity,
                                                                 const IndicatorSeries* stored);

    SessionSums sums_;
    std::size_t capacity_ = 0;
    PriceSource memo_source_ = PriceSource::HLC3;
};

}  // namespace tav::indicators
