// replay/TimeframeBucketRule.hpp
//
// Which candle of one timeframe an instant belongs to, in candle replay.
// Without a market context the buckets are the UTC ones of candles built from
// ticks (candle_timeframes.hpp). Under a replay instrument context they follow
// the market's wall clock: intraday timeframes are multiples of their minutes
// from local midnight, D1 the local date, W1 the week from Monday and MN1 the
// calendar month, both labelled by their first trading day.
//
// A bucket is three instants: `begin` and `end` bound the period [begin, end)
// that rows are grouped by, and `start` is the label a candle carries (its
// time). They differ only for W1 and MN1 under a context, whose label is the
// first trading date of the period; a row dated before that date (data on a
// holiday Monday) labels its candle with its own date instead, so a label never
// lies after the candle's first row. `end` may come early: at a daylight-saving
// change inside the period it is the change itself, after which the bucket must
// be asked again (the period may go on). So "t < end" proves t is in the
// bucket; past the end compare the `begin` of t's bucket.
//
// Daylight saving: the wall-clock floor of an instant resolves to the latest
// instant not after it that shows that wall-clock reading, so in a repeated
// hour each sub-hour bucket still holds its own real minutes, an H1 bucket is
// one real hour and buckets never go backwards in time.
#pragma once

#include <cstddef>
#include <memory>

#include "core/UtcTime.hpp"
#include "instruments/ReplayInstrumentContext.hpp"
#include "replay/candle_timeframes.hpp"

namespace tav::replay {

struct TimeframeBucket {
    core::UtcTime start{};  //!< the candle's label
    core::UtcTime begin{};  //!< first instant of the period
    core::UtcTime end{};    //!< an instant after which the bucket must be asked again

    bool operator==(const TimeframeBucket&) const = default;
};

class TimeframeBucketRule {
public:
    //! `timeframe` is a place in TIMEFRAME_RULES; `context` may be null. Throws the
    //! context's error (ReplayContextError) when its zone is unknown.
    TimeframeBucketRule(std::size_t timeframe, std::shared_ptr<const instruments::ReplayInstrumentContext> context);

    [[nodiscard]] std::size_t timeframe() const noexcept { return timeframe_; }
    [[nodiscard]] const TimeframeRule& rule() const noexcept { return TIMEFRAME_RULES[timeframe_]; }
    [[nodiscard]] const std::shared_ptr<const instruments::ReplayInstrumentContext>& context() const noexcept {
        return context_;
    }

    //! The bucket holding `t`, labelled as if `t` were the first row of its candle.
    //! Under a context the W1 and MN1 labels consult the market calendar, whose
    //! errors pass out.
    [[nodiscard]] TimeframeBucket bucket_of(core::UtcTime t) const;

private:
    [[nodiscard]] TimeframeBucket utc_bucket(core::UtcTime t) const noexcept;
    [[nodiscard]] TimeframeBucket local_bucket(core::UtcTime t) const;
    [[nodiscard]] instruments::Date first_trading_date(instruments::Date first, instruments::Date last) const;

    std::size_t timeframe_;
    std::shared_ptr<const instruments::ReplayInstrumentContext> context_;
    const date::time_zone* zone_ = nullptr;
    // The calendar walk of W1 and MN1 labels runs once per period.
    mutable instruments::Date memo_first_{};
    mutable instruments::Date memo_trading_{};
    mutable bool memo_valid_ = false;
};

}  // namespace tav::replay
