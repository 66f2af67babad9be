// trading/ExecutionSessionState.hpp
//
// What an exchange calendar allows at one instant, as execution sees it:
// the trading date, the regular open and close, the phase and whether order
// entry, market orders and pending-order triggers are permitted.
//
// Only the instant's own local date is consulted: a session that began on
// the previous local date does not make the instant "regular". The four
// permission flags are always equal: true only inside a segment that allows
// replay events.
#pragma once

#include <optional>
#include <string>

#include "core/Json.hpp"
#include "core/UtcTime.hpp"
#include "instruments/MarketCalendar.hpp"
#include "trading/ZonedInstant.hpp"

namespace tav::trading {

struct ExecutionSessionState {
    std::string calendar_id;
    std::string calendar_version;
    instruments::Date trading_date{};
    //! The instant, in the exchange's zone.
    ZonedInstant local_exchange_timestamp;
    //! "regular", "holiday", "closed", "special" or a special-session type.
    std::string session_type = "regular";
    std::optional<ZonedInstant> session_open;
    std::optional<ZonedInstant> session_close;
    bool regular_trading_permitted = false;
    bool order_entry_permitted = false;
    bool market_order_permitted = false;
    bool pending_order_trigger_permitted = false;
    //! "regular", "pre_open" or "post_close".
    std::string current_session_phase = "post_close";
    std::optional<ZonedInstant> next_transition_timestamp;
    bool holiday = false;
    bool special_session = false;
    //! "reason" and "source" of the day's schedule.
    core::Json metadata = core::Json::object();

    //! The state of `calendar` at `timestamp`. Throws the calendar's zone error.
    [[nodiscard]] static ExecutionSessionState from_calendar(const instruments::MarketCalendar& calendar,
                                                             core::UtcTime timestamp);
};

}  // namespace tav::trading
