// challenge/ChallengeEvents.hpp
//
// What happens to a challenge, as immutable events flowing into the engine:
// the start of a session and the account's changes during the replay. Every
// event has an identity, a replay-time stamp (canonical UTC text, empty
// unless the producer gives one) and the session it is meant for, in that
// order, then its own fields. Events are never stored; their type names are
// (in rule evaluations and the session's latest event type).
//
// Rules are routed by kind. Every concrete kind derives directly from the
// base kind `CHALLENGE_EVENT`, so an event's kind chain is its own kind
// followed by the base kind.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "challenge/ChallengeIds.hpp"

namespace tav::challenge {

enum class ChallengeEventKind : std::uint8_t {
    CHALLENGE_EVENT,  //!< the base kind: a rule that names it accepts every event
    SESSION_STARTED,
    WORKSPACE_RESTORED,
    REPLAY_RESET,
    TRADE_OPENED,
    TRADE_CLOSED,
    BALANCE_CHANGED,
    EQUITY_CHANGED,
    TRADING_DAY_CHANGED,
};

inline constexpr std::size_t CHALLENGE_EVENT_KIND_COUNT = 9;

//! Whether `kind` is one of the kinds above (a plug-in may pass any byte).
[[nodiscard]] constexpr bool is_challenge_event_kind(ChallengeEventKind kind) noexcept {
    return static_cast<std::size_t>(kind) < CHALLENGE_EVENT_KIND_COUNT;
}

//! The stored type name: "ChallengeEvent", "SessionStartedEvent", "TradeClosedEvent", ...
[[nodiscard]] std::string_view challenge_event_type_name(ChallengeEventKind kind) noexcept;

//! The kinds `kind` belongs to, most specific first, ending with the base kind.
[[nodiscard]] std::span<const ChallengeEventKind> challenge_event_kind_chain(ChallengeEventKind kind) noexcept;

//! A session became ACTIVE in the engine; stamped with its start time.
struct SessionStartedEvent {
    static constexpr ChallengeEventKind KIND = ChallengeEventKind::SESSION_STARTED;
    std::string event_id = new_challenge_id();
    std::string timestamp;
    std::string session_id;
    std::string challenge_name;
    bool operator==(const SessionStartedEvent&) const = default;
};

//! A saved simulation's challenge was restored; only the presentation sees it.
struct ChallengeWorkspaceRestoredEvent {
    static constexpr ChallengeEventKind KIND = ChallengeEventKind::WORKSPACE_RESTORED;
    std::string event_id = new_challenge_id();
    std::string timestamp;
    std::string session_id;
    std::string challenge_name;
    bool operator==(const ChallengeWorkspaceRestoredEvent&) const = default;
};

struct ReplayResetEvent {
    static constexpr ChallengeEventKind KIND = ChallengeEventKind::REPLAY_RESET;
    std::string event_id = new_challenge_id();
    std::string timestamp;
    std::string session_id;
    std::string reason;
    bool operator==(const ReplayResetEvent&) const = default;
};

// The account figures of the trade, balance and equity events are those at the
// moment of the event, in account money; a trade event and the balance and
// equity events that follow it carry the same timestamp.

struct TradeOpenedEvent {
    static constexpr ChallengeEventKind KIND = ChallengeEventKind::TRADE_OPENED;
    std::string event_id = new_challenge_id();
    std::string timestamp;
    std::string session_id;
    std::string trade_id;
    double balance = 0.0;
    double equity = 0.0;
    int open_trades = 0;
    int closed_trades = 0;
    bool operator==(const TradeOpenedEvent&) const = default;
};

struct TradeClosedEvent {
    static constexpr ChallengeEventKind KIND = ChallengeEventKind::TRADE_CLOSED;
    std::string event_id = new_challenge_id();
    std::string timestamp;
    std::string session_id;
    std::string trade_id;
    double balance = 0.0;
    double equity = 0.0;
    int open_trades = 0;
    int closed_trades = 0;
    double closed_profit = 0.0;
    bool operator==(const TradeClosedEvent&) const = default;
};

struct BalanceChangedEvent {
    static constexpr ChallengeEventKind KIND = ChallengeEventKind::BALANCE_CHANGED;
    std::string event_id = new_challenge_id();
    std::string timestamp;
    std::string session_id;
    double balance = 0.0;
    double closed_profit = 0.0;
    bool operator==(const BalanceChangedEvent&) const = default;
};

struct EquityChangedEvent {
    static constexpr ChallengeEventKind KIND = ChallengeEventKind::EQUITY_CHANGED;
    std::string event_id = new_challenge_id();
    std::string timestamp;
    std::string session_id;
    double equity = 0.0;
    double floating_profit = 0.0;
    bool operator==(const EquityChangedEvent&) const = default;
};

struct TradingDayChangedEvent {
    static constexpr ChallengeEventKind KIND = ChallengeEventKind::TRADING_DAY_CHANGED;
    std::string event_id = new_challenge_id();
    std::string timestamp;
    std::string session_id;
    //! YYYY-MM-DD.
    std::string trading_day;
    int trading_days = 0;
    bool operator==(const TradingDayChangedEvent&) const = default;
};

//! Any challenge event. Equal when of the same kind with equal fields.
using ChallengeEvent =
    std::variant<SessionStartedEvent, ChallengeWorkspaceRestoredEvent, ReplayResetEvent, TradeOpenedEvent,
                 TradeClosedEvent, BalanceChangedEvent, EquityChangedEvent, TradingDayChangedEvent>;

[[nodiscard]] ChallengeEventKind event_kind(const ChallengeEvent& event) noexcept;
[[nodiscard]] std::string_view event_type_name(const ChallengeEvent& event) noexcept;
[[nodiscard]] const std::string& event_id(const ChallengeEvent& event) noexcept;
[[nodiscard]] const std::string& event_timestamp(const ChallengeEvent& event) noexcept;
[[nodiscard]] const std::string& event_session_id(const ChallengeEvent& event) noexcept;

//! A position opened or closed.
[[nodiscard]] bool is_trade_event(const ChallengeEvent& event) noexcept;

}  // namespace tav::challenge
