// ovt_engine/core/TimestampProjection.hpp
//
// Maps timestamps onto the chart's continuous logical x axis and back, for one
// candle series: entry k sits at position k, a time between two entries lies
// at the fraction of the time between them, and outside the series the first
// interval is continued into the past and the last one into the future. A
// series of one candle uses the timeframe's length instead. Nothing is ever
// snapped to a candle.
//
// Entries are UTC instants, ascending (an unordered list gives meaningless
// positions, never a failure; equal neighbours give zero-length intervals,
// whose fraction is 0). The list only changes at its end, so a replay that
// appends or reshapes the newest candle never copies the history.
//
// A projection may also read the candle times of a live candle list in place
// (`over_candles`, the chart's own projection over its model): it then holds
// no entries of its own and always shows the list as it is.
//
// GUI thread only.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "core/UtcTime.hpp"
#include "ovt_engine/core/Candle.hpp"
#include "ovt_engine/core/CandleList.hpp"
#include "storage/TimeValue.hpp"

namespace tav::ovt_engine {

//! The UTC instant of a time value, or nothing. Text is read as an ISO 8601 date
//! or date-time exactly as given (no trimming; a date alone is midnight; "Z" is
//! +00:00); a naive time counts as UTC, an offset time is converted, a table
//! timestamp is cut to microseconds. Numbers, dates and nothing give nothing.
[[nodiscard]] std::optional<core::UtcTime> normalize_timestamp(const storage::TimeValue& value);

//! A value taken as a logical position: a number as a float, or numeric text read as a
//! float. Throws core::ValueError "could not convert string to float: '...'" for other
//! text and core::TypeError "float() argument must be a string or a real number, not
//! '<kind>'" for any other kind.
[[nodiscard]] double logical_position_of(const storage::TimeValue& value);

class TimestampProjection {
public:
    using Duration = core::Microseconds;
    static constexpr Duration DEFAULT_FALLBACK_INTERVAL = std::chrono::minutes{1};

    explicit TimestampProjection(std::vector<core::UtcTime> timestamps = {},
                                 Duration fallback_interval = DEFAULT_FALLBACK_INTERVAL) noexcept;

    //! The length of one candle of a timeframe code (trimmed, any case): M1 .. MN1;
    //! nothing or an empty code is M1; an unknown code is one minute.
    [[nodiscard]] static Duration timeframe_interval(std::optional<std::string_view> timeframe) noexcept;

    //! A projection over the readable values; unreadable ones are left out (and
    //! every later value moves one position down).
    [[nodiscard]] static TimestampProjection from_values(std::span<const storage::TimeValue> values,
                                                         std::optional<std::string_view> timeframe = std::nullopt);
    [[nodiscard]] static TimestampProjection from_candles(std::span<const Candle> candles,
                                                          std::optional<std::string_view> timeframe = std::nullopt);
    [[nodiscard]] static TimestampProjection from_candles(const CandleList& candles,
                                                          std::optional<std::string_view> timeframe = std::nullopt);
    //! A projection whose entries are the times of `candles`, read in place for as
    //! long as the projection lives (the list must outlive it): appending and
    //! replacing are then the list's business, and both calls below answer true
    //! without doing anything (replace_last: false for an empty list).
    [[nodiscard]] static TimestampProjection over_candles(const CandleList& candles,
                                                          std::optional<std::string_view> timeframe = std::nullopt);

    //! Appends all values, or none (and answers false) when any is unreadable:
    //! the owner then rebuilds.
    bool append_values(std::span<const storage::TimeValue> values);
    bool append_candles(std::span<const Candle> candles);
    //! Appends the candles from list position `first` on (the ones a model just appended).
    bool append_candles(const CandleList& candles, std::size_t first);

    //! The newest entry becomes `value`; false when empty or the value is unreadable.
    bool replace_last(const storage::TimeValue& value);
    bool replace_last(core::UtcTime value) noexcept;

    //! The logical position of a time. A value that is not a readable time is taken as
    //! a position already: a number or numeric text passes through as a float; anything
    //! else throws core::ValueError / core::TypeError with the float conversion's message.
    [[nodiscard]] double timestamp_to_logical(const storage::TimeValue& value, bool extrapolate = true) const;
    [[nodiscard]] double timestamp_to_logical(core::UtcTime value, bool extrapolate = true) const noexcept;

    //! The time at a logical position (rounded to the microsecond, ties to even), or
    //! nothing for an empty projection. Throws core::ValueError "date value out of range"
    //! when the time would leave the years 1..9999 or the position is not finite.
    [[nodiscard]] std::optional<core::UtcTime> logical_to_timestamp(double logical) const;

    //! The entries, copied out.
    [[nodiscard]] std::vector<core::UtcTime> timestamps() const;
    [[nodiscard]] Duration fallback_interval() const noexcept { return fallback_interval_; }
    [[nodiscard]] std::size_t size() const noexcept { return live_ != nullptr ? live_->size() : timestamps_.size(); }
    [[nodiscard]] bool empty() const noexcept { return size() == 0; }

private:
    [[nodiscard]] core::UtcTime entry(std::size_t k) const noexcept {
        return live_ != nullptr ? live_->timestamp_at(k) : timestamps_[k];
    }

    std::vector<core::UtcTime> timestamps_;
    //! Set: the entries are this list's candle times and `timestamps_` stays empty.
    const CandleList* live_ = nullptr;
    Duration fallback_interval_;
};

//! `interval` × `factor` rounded to the nearest microsecond, ties to even (exact arithmetic).
//! Throws core::ValueError "date value out of range" when the result does not fit or
//! the factor is not finite.
[[nodiscard]] core::Microseconds scale_interval(core::Microseconds interval, double factor);

}  // namespace tav::ovt_engine
