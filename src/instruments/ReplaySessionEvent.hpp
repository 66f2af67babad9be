// instruments/ReplaySessionEvent.hpp
//
// What a replay walk reports besides the price itself: the market opening
// and closing under the context's calendar, a new trading date, each price
// step and the end of the data. The value texts are what listeners and logs
// see; never rename one.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/EnumText.hpp"
#include "core/UtcTime.hpp"
#include "instruments/TradingSession.hpp"

namespace tav::instruments {

enum class ReplaySessionEventType {
    SESSION_OPENED,
    SESSION_CLOSING,
    SESSION_CLOSED,
    TRADING_DATE_CHANGED,
    PRICE_ADVANCED,
    REPLAY_END_REACHED,
};

}  // namespace tav::instruments

namespace tav::core {

template <>
struct EnumText<instruments::ReplaySessionEventType> {
    static constexpr std::string_view TYPE_NAME = "ReplaySessionEventType";
    static constexpr std::array<std::pair<instruments::ReplaySessionEventType, std::string_view>, 6> VALUES{{
        {instruments::ReplaySessionEventType::SESSION_OPENED, "trading_session_opened"},
        {instruments::ReplaySessionEventType::SESSION_CLOSING, "trading_session_closing"},
        {instruments::ReplaySessionEventType::SESSION_CLOSED, "trading_session_closed"},
        {instruments::ReplaySessionEventType::TRADING_DATE_CHANGED, "trading_date_changed"},
        {instruments::ReplaySessionEventType::PRICE_ADVANCED, "replay_price_advanced"},
        {instruments::ReplaySessionEventType::REPLAY_END_REACHED, "replay_end_reached"},
    }};
};

}  // namespace tav::core

namespace tav::instruments {

struct ReplaySessionEvent {
    ReplaySessionEventType event_type = ReplaySessionEventType::PRICE_ADVANCED;
    core::UtcTime timestamp{};
    std::optional<Date> trading_date;
    //! The schedule's session type of the date: "regular", "holiday", "closed", ...
    std::string session_type;
    std::string calendar_id;

    bool operator==(const ReplaySessionEvent&) const = default;
};

}  // namespace tav::instruments
