// trading/lifecycle_transitions.hpp
//
// The order and position states and the one table of allowed changes for
// each. Every snapshot change goes through `check_*_transition`; a state not
// listed as a source has no way out.
//
//   order:    created -> validating -> accepted | rejected
//             accepted -> pending | filled | cancelled
//             pending -> triggered | cancel_requested | cancelled | expired
//             triggered -> filled | partially_filled | failed
//             partially_filled -> filled | cancelled
//             cancel_requested -> cancelled | failed
//   position: proposed -> opening -> open | failed
//             open -> partially_closed | close_pending | force_close_pending | closing | closed | expired
//             partially_closed -> partially_closed | close_pending | force_close_pending | closing | closed
//             close_pending | force_close_pending -> closing | failed   (never straight to closed)
//             closing -> closed | failed
//             expired -> settlement_pending -> settled | failed
//
// A partially closed position may be partially closed again, and it may not
// expire; only an open one may.
#pragma once

#include <array>
#include <span>
#include <string_view>
#include <utility>

#include "core/EnumText.hpp"

namespace tav::trading {

enum class OrderState {
    CREATED,
    VALIDATING,
    ACCEPTED,
    PENDING,
    TRIGGERED,
    PARTIALLY_FILLED,
    FILLED,
    CANCEL_REQUESTED,
    CANCELLED,
    EXPIRED,
    REJECTED,
    FAILED,
};

enum class PositionState {
    PROPOSED,
    OPENING,
    OPEN,
    PARTIALLY_CLOSED,
    CLOSE_PENDING,
    CLOSING,
    CLOSED,
    EXPIRED,
    SETTLEMENT_PENDING,
    SETTLED,
    FORCE_CLOSE_PENDING,
    FAILED,
};

inline constexpr std::array<OrderState, 5> TERMINAL_ORDER_STATES{
    OrderState::FILLED, OrderState::CANCELLED, OrderState::EXPIRED, OrderState::REJECTED, OrderState::FAILED};

//! The states an order may move to from `from` (empty for terminal states).
[[nodiscard]] std::span<const OrderState> order_transition_targets(OrderState from) noexcept;
[[nodiscard]] std::span<const PositionState> position_transition_targets(PositionState from) noexcept;

[[nodiscard]] bool is_terminal_order_state(OrderState state) noexcept;

//! Throws InvalidStateTransition "Invalid state transition {current} -> {target}." (values).
void check_order_transition(OrderState current, OrderState target);
void check_position_transition(PositionState current, PositionState target);

}  // namespace tav::trading

namespace tav::core {

template <>
struct EnumText<trading::OrderState> {
    using E = trading::OrderState;
    static constexpr std::string_view TYPE_NAME = "OrderState";
    static constexpr std::array<std::pair<E, std::string_view>, 12> VALUES{{
        {E::CREATED, "created"},
        {E::VALIDATING, "validating"},
        {E::ACCEPTED, "accepted"},
        {E::PENDING, "pending"},
        {E::TRIGGERED, "triggered"},
        {E::PARTIALLY_FILLED, "partially_filled"},
        {E::FILLED, "filled"},
        {E::CANCEL_REQUESTED, "cancel_requested"},
        {E::CANCELLED, "cancelled"},
        {E::EXPIRED, "expired"},
        {E::REJECTED, "rejected"},
        {E::FAILED, "failed"},
    }};
};

template <>
struct EnumText<trading::PositionState> {
    using E = trading::PositionState;
    static constexpr std::string_view TYPE_NAME = "PositionState";
    static constexpr std::array<std::pair<E, std::string_view>, 12> VALUES{{
        {E::PROPOSED, "proposed"},
        {E::OPENING, "opening"},
        {E::OPEN, "open"},
        {E::PARTIALLY_CLOSED, "partially_closed"},
        {E::CLOSE_PENDING, "close_pending"},
        {E::CLOSING, "closing"},
        {E::CLOSED, "closed"},
        {E::EXPIRED, "expired"},
        {E::SETTLEMENT_PENDING, "settlement_pending"},
        {E::SETTLED, "settled"},
        {E::FORCE_CLOSE_PENDING, "force_close_pending"},
        {E::FAILED, "failed"},
    }};
};

}  // namespace tav::core
