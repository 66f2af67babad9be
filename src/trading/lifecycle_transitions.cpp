// trading/lifecycle_transitions.cpp
#include "trading/lifecycle_transitions.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "trading/LifecyclePolicyError.hpp"

namespace tav::trading {

namespace {

using O = OrderState;
using P = PositionState;

constexpr std::array<O, 1> FROM_CREATED{O::VALIDATING};
constexpr std::array<O, 2> FROM_VALIDATING{O::ACCEPTED, O::REJECTED};
constexpr std::array<O, 3> FROM_ACCEPTED{O::PENDING, O::FILLED, O::CANCELLED};
constexpr std::array<O, 4> FROM_PENDING{O::TRIGGERED, O::CANCEL_REQUESTED, O::CANCELLED, O::EXPIRED};
constexpr std::array<O, 3> FROM_TRIGGERED{O::FILLED, O::PARTIALLY_FILLED, O::FAILED};
constexpr std::array<O, 2> FROM_PARTIALLY_FILLED{O::FILLED, O::CANCELLED};
constexpr std::array<O, 2> FROM_CANCEL_REQUESTED{O::CANCELLED, O::FAILED};

constexpr std::array<P, 1> FROM_PROPOSED{P::OPENING};
constexpr std::array<P, 2> FROM_OPENING{P::OPEN, P::FAILED};
constexpr std::array<P, 6> FROM_OPEN{P::PARTIALLY_CLOSED, P::CLOSE_PENDING, P::FORCE_CLOSE_PENDING,
                                     P::CLOSING,          P::CLOSED,        P::EXPIRED};
constexpr std::array<P, 5> FROM_PARTIALLY_CLOSED{P::PARTIALLY_CLOSED, P::CLOSE_PENDING, P::FORCE_CLOSE_PENDING,
                                                 P::CLOSING, P::CLOSED};
constexpr std::array<P, 2> FROM_CLOSE_PENDING{P::CLOSING, P::FAILED};
constexpr std::array<P, 2> FROM_CLOSING{P::CLOSED, P::FAILED};
constexpr std::array<P, 1> FROM_EXPIRED{P::SETTLEMENT_PENDING};
constexpr std::array<P, 2> FROM_SETTLEMENT_PENDING{P::SETTLED, P::FAILED};

template <class S>
[[noreturn]] void throw_invalid(S current, S target) {
    throw InvalidStateTransition(fmt::format("Invalid state transition {} -> {}.", core::enum_text(current),
                                             core::enum_text(target)));
}

}  // namespace

std::span<const OrderState> order_transition_targets(OrderState from) noexcept {
    switch (from) {
        case O::CREATED: return FROM_CREATED;
        case O::VALIDATING: return FROM_VALIDATING;
        case O::ACCEPTED: return FROM_ACCEPTED;
        case O::PENDING: return FROM_PENDING;
        case O::TRIGGERED: return FROM_TRIGGERED;
        case O::PARTIALLY_FILLED: return FROM_PARTIALLY_FILLED;
        case O::CANCEL_REQUESTED: return FROM_CANCEL_REQUESTED;
        default: return {};
    }
}

std::span<const PositionState> position_transition_targets(PositionState from) noexcept {
    switch (from) {
        case P::PROPOSED: return FROM_PROPOSED;
        case P::OPENING: return FROM_OPENING;
        case P::OPEN: return FROM_OPEN;
        case P::PARTIALLY_CLOSED: return FROM_PARTIALLY_CLOSED;
        case P::CLOSE_PENDING:
        case P::FORCE_CLOSE_PENDING: return FROM_CLOSE_PENDING;
        case P::CLOSING: return FROM_CLOSING;
        case P::EXPIRED: return FROM_EXPIRED;
        case P::SETTLEMENT_PENDING: return FROM_SETTLEMENT_PENDING;
        default: return {};
    }
}

bool is_terminal_order_state(OrderState state) noexcept {
    return std::find(TERMINAL_ORDER_STATES.begin(), TERMINAL_ORDER_STATES.end(), state) !=
           TERMINAL_ORDER_STATES.end();
}

void check_order_transition(OrderState current, OrderState target) {
    const auto targets = order_transition_targets(current);
    if (std::find(targets.begin(), targets.end(), target) == targets.end()) {
        throw_invalid(current, target);
    }
}

void check_position_transition(PositionState current, PositionState target) {
    const auto targets = position_transition_targets(current);
    if (std::find(targets.begin(), targets.end(), target) == targets.end()) {
        throw_invalid(current, target);
    }
}

}  // namespace tav::trading
