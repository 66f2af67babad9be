// instruments/ReplayTimeframeBuckets.hpp
//
// Where the bar of a timeframe that holds a given instant starts, in the
// wall clock of a replay instrument context's zone, under its calendar:
//
//   "MN1"  local midnight of the month's first trading date, else of the 1st;
//   "W1"   local midnight of the first trading date from Monday to Sunday,
//          else of the Monday (a week whose Monday is a holiday starts on Tuesday);
//   "D1"   local midnight of the local date;
//   "M1", "M5", "M15", "M30", "H1", "H4"  the local minute of the day rounded
//          down to a multiple of 1, 5, 15, 30, 60 or 240 minutes, counted from
//          local midnight on the wall clock.
//
// A trading date is one whose schedule has a segment that allows replay
// events. The timeframe is read in upper case, "M1" when empty. Starts are
// UTC instants; a wall-clock start that a daylight-saving change skips or
// repeats takes the offset in force before the change.
//
// One object serves one context and timeframe, and remembers the last month
// or week it resolved, so bucketing a sorted run of instants asks the
// calendar once per period.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/UtcTime.hpp"
#include "instruments/MarketCalendar.hpp"
#include "instruments/ReplayInstrumentContext.hpp"
#include "instruments/ZoneClock.hpp"

namespace tav::instruments {

class ReplayTimeframeBuckets {
public:
    //! Throws ReplayContextError "Unsupported replay timeframe: {timeframe}" (the
    //! text as given) and the context's unknown-zone error.
    ReplayTimeframeBuckets(const ReplayInstrumentContext& context, std::string_view timeframe);

    //! The normalised timeframe ("M1" for an empty one).
    [[nodiscard]] const std::string& timeframe() const noexcept { return timeframe_; }
    //! The UTC start of the bar holding `instant`.
    [[nodiscard]] core::UtcTime bucket_start(core::UtcTime instant);

private:
    enum class Kind { MONTH, WEEK, DAY, MINUTES };

    [[nodiscard]] core::UtcTime local_midnight(Date date) const;
    //! The first trading date of [first, last], else `first`.
    [[nodiscard]] Date first_trading_date(Date first, Date last) const;

    std::string timeframe_;
    Kind kind_ = Kind::MINUTES;
    int minutes_ = 1;
    MarketCalendar calendar_;
    ZoneClock clock_;
    // The period (first local date of the month or week) resolved last, and its start.
    std::optional<Date> cached_period_;
    core::UtcTime cached_start_{};
};

}  // namespace tav::instruments
