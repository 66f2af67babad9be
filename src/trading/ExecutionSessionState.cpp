// trading/ExecutionSessionState.cpp
#include "trading/ExecutionSessionState.hpp"

#include <chrono>

namespace tav::trading {

ExecutionSessionState ExecutionSessionState::from_calendar(const instruments::MarketCalendar& calendar,
                                                           core::UtcTime timestamp) {
    const date::time_zone& zone = calendar.timezone();
    const ZonedInstant here{timestamp, &zone};
    const auto local_date = std::chrono::floor<std::chrono::days>(here.local());
    const instruments::TradingSessionSchedule schedule = calendar.session_schedule(local_date);

    const instruments::TradingSession* active = nullptr;
    const instruments::TradingSession* next = nullptr;
    for (const auto& segment : schedule.segments) {
        if (active == nullptr && segment.contains(timestamp)) {
            active = &segment;
        }
        if (next == nullptr && segment.start > timestamp) {
            next = &segment;
        }
    }

    ExecutionSessionState state;
    state.calendar_id = calendar.calendar_id();
    state.calendar_version = calendar.calendar_version();
    state.trading_date = local_date;
    state.local_exchange_timestamp = here;
    state.session_type = schedule.session_type;
    if (const auto open = schedule.regular_open()) {
        state.session_open = ZonedInstant{*open, &zone};
    }
    if (const auto close = schedule.regular_close()) {
        state.session_close = ZonedInstant{*close, &zone};
    }
    const bool permitted = active != nullptr && active->allows_replay_events;
    state.regular_trading_permitted = permitted;
    state.order_entry_permitted = permitted;
    state.market_order_permitted = permitted;
    state.pending_order_trigger_permitted = permitted;
    state.current_session_phase = active != nullptr ? "regular" : (next != nullptr ? "pre_open" : "post_close");
    if (active != nullptr) {
        state.next_transition_timestamp = ZonedInstant{active->end, &zone};
    } else if (next != nullptr) {
        state.next_transition_timestamp = ZonedInstant{next->start, &zone};
    }
    state.holiday = schedule.session_type == "holiday";
    state.special_session = schedule.session_type != "regular";
    state.metadata = core::Json{{"reason", schedule.reason}, {"source", schedule.source}};
    return state;
}

}  // namespace tav::trading
