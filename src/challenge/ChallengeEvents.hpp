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

// Every event opens with its kind, identity, replay-time stamp and session, in
// that order. They stay direct fields of each event, so that producers can name
// them in designated initializers.
#define TAV_CHALLENGE_EVENT_HEAD(kind)                                    \
    static constexpr ChallengeEventKind KIND = ChallengeEventKind::kind; \
    std::string event_id = new_challenge_id();                           \
    std::string timestamp;                                               \
    std::string session_id

// The trade and the account figures a trade event carries.
#define TAV_CHALLENGE_TRADE_FIGURES \
    std::string trade_id;           \
    double balance = 0.0;           \
    double equity = 0.0;            \
    int open_trades = 0;            \
    int closed_trades = 0

//! A session became ACTIVE in the engine; stamped with its start time.
struct SessionStartedEvent {
    TAV_CHALLENGE_EVENT_HEAD(SESSION_STARTED);
    std::string challenge_name;
    bool operator==(const SessionStartedEvent&) const = default;
};

//! A saved simulation's challenge was restored; only the presentation sees it.
struct ChallengeWorkspaceRestoredEvent {
    TAV_CHALLENGE_EVENT_HEAD(WORKSPACE_RESTORED);
    std::string challenge_name;
    bool operator==(const ChallengeWorkspaceRestoredEvent&) const = default;
};

struct ReplayResetEvent {
    TAV_CHALLENGE_EVENT_HEAD(REPLAY_RESET);
    std::string reason;
    bool operator==(const ReplayResetEvent&) const = default;
};

// The account figures of the trade, balance and equity events are those at the
// moment of the event, in account money; a trade event and the balance and
// equity events that follow it carry the same timestamp.

struct TradeOpenedEvent {
    TAV_CHALLENGE_EVENT_HEAD(TRADE_OPENED);
    TAV_CHALLENGE_TRADE_FIGURES;
    bool operator==(const TradeOpenedEvent&) const = default;
};

struct TradeClosedEvent {
    TAV_CHALLENGE_EVENT_HEAD(TRADE_CLOSED);
    TAV_CHALLENGE_TRADE_FIGURES;
    double closed_profit = 0.0;
    bool operator==(const TradeClosedEvent&) const = default;
};

struct BalanceChangedEvent {
    TAV_CHALLENGE_EVENT_HEAD(BALANCE_CHANGED);
    double balance = 0.0;
    double closed_profit = 0.0;
    bool operator==(const BalanceChangedEvent&) const = default;
};

struct EquityChangedEvent {
    TAV_CHALLENGE_EVENT_HEAD(EQUITY_CHANGED);
    double equity = 0.0;
    double floating_profit = 0.0;
    bool operator==(const EquityChangedEvent&) const = default;
};

struct TradingDayChangedEvent {
    TAV_CHALLENGE_EVENT_HEAD(TRADING_DAY_CHANGED);
    //! YYYY-MM-DD.
    std::string trading_day;
    int trading_days = 0;
    bool operator==(const TradingDayChangedEvent&) const = default;
};

#undef TAV_CHALLENGE_TRADE_FIGURES
#undef TAV_CHALLENGE_EVENT_HEAD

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
