// instruments/ReplaySessionTracker.hpp
//
// Follows a replay's time through the context's calendar and says, for each
// step, what happened to the market since the step before: a session opened
// or closed, the trading date changed, and always that the price advanced.
//
// A step costs the same however long the replay has run: the tracker keeps
// only the current trading date, whether the market was open, its session
// type, and the schedule of the date it holds.
//
// Its state is a small JSON object ("trading_date", "market_open",
// "session_type", "calendar_id", "calendar_version") kept in saved sessions.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/Json.hpp"
#include "core/UtcTime.hpp"
#include "instruments/ReplayInstrumentContext.hpp"
#include "instruments/ReplaySessionEvent.hpp"
#include "storage/TimeValue.hpp"

namespace tav::instruments {

class ReplaySessionTracker {
public:
    explicit ReplaySessionTracker(ReplayInstrumentContext context);

    [[nodiscard]] const ReplayInstrumentContext& context() const noexcept { return context_; }
    //! None before the first step.
    [[nodiscard]] std::optional<Date> trading_date() const noexcept { return trading_date_; }
    [[nodiscard]] bool market_open() const noexcept { return market_open_; }
    [[nodiscard]] const std::string& session_type() const noexcept { return session_type_; }

    //! The events of one step, in order; `PRICE_ADVANCED` always comes last.
    [[nodiscard]] std::vector<ReplaySessionEvent> advance(core::UtcTime timestamp);
    //! The time is made canonical first (throws as `canonical_timestamp`).
    [[nodiscard]] std::vector<ReplaySessionEvent> advance(const storage::TimeValue& timestamp);
    //! As `advance`, appending to `events` so a walk can reuse one buffer.
    void advance_into(core::UtcTime timestamp, std::vector<ReplaySessionEvent>& events);

    [[nodiscard]] core::Json state() const;
    //! Takes the saved date (null or missing: none), open flag (missing: false)
    //! and session type. Throws ReplayContextError "Saved session references a
    //! different exchange calendar." or "Saved session references an unavailable
    //! calendar version." for a non-empty saved calendar id or version other
    //! than the context's, core::ValueError for a malformed date and
    //! core::TypeError for a state that is no object. A refused state changes nothing.
    void restore(const core::Json& state);

    //! Throws as `restore` when the saved calendar identity is not the context's.
    void check_calendar(const core::Json& state) const;

private:
    struct DateInfo {
        Date date{};
        std::string session_type;
        std::optional<core::UtcTime> latest_end;  //!< of all the date's segments
    };

    [[nodiscard]] const DateInfo& date_info(Date date);
    void emit(std::vector<ReplaySessionEvent>& events, ReplaySessionEventType type, core::UtcTime at,
              std::optional<Date> date, const std::string& session_type) const;

    ReplayInstrumentContext context_;
    std::optional<Date> trading_date_;
    bool market_open_ = false;
    std::string session_type_;
    // The schedules of the held date and of the step's date, newest first.
    std::optional<DateInfo> recent_[2];
};

}  // namespace tav::instruments
