// trading/orders/PendingOrderModificationSession.cpp
#include "trading/orders/PendingOrderModificationSession.hpp"

#include <utility>

#include "core/Errors.hpp"
#include "trading/orders/order_values.hpp"

namespace tav::trading {

namespace {

using State = PendingOrderModificationState;

core::Json pending_order_modification_session_optional_json(const std::optional<double>& value) {
    return value ? core::Json(*value) : core::Json(nullptr);
}

}  // namespace

PendingOrderModificationValues PendingOrderModificationValues::from_order(const PendingOrder& order) {
    PendingOrderModificationValues values;
    values.entry_price = order.entry_price;
    values.stop_loss = order.stop_loss;
    values.take_profit = order.take_profit;
    values.lot_size = order.lot_size;
    values.risk_percent = order.risk_percent;
    return values;
}

PendingOrderModificationValues PendingOrderModificationValues::from_mapping(const core::Json& mapping) {
    PendingOrderModificationValues values;
    values.entry_price = order_values::to_double(core::require_key(mapping, "entry_price"), "entry_price");
    values.lot_size = order_values::to_double(core::require_key(mapping, "lot_size"), "lot_size");
    values.risk_percent = order_values::to_double(core::require_key(mapping, "risk_percent"), "risk_percent");
    values.stop_loss = order_values::optional_number(mapping, "stop_loss");
    values.take_profit = order_values::optional_number(mapping, "take_profit");
    return values;
}

core::Json PendingOrderModificationValues::to_payload() const {
    core::Json out = core::Json::object();
    out["entry_price"] = entry_price;
    out["stop_loss"] = pending_order_modification_session_optional_json(stop_loss);
    out["take_profit"] = pending_order_modification_session_optional_json(take_profit);
    out["lot_size"] = lot_size;
    out["risk_percent"] = risk_percent;
    return out;
}

PendingOrderModificationSession::PendingOrderModificationSession(std::string order_id, std::string order_number,
                                                                 std::string order_type,
                                                                 PendingOrderModificationValues original)
    : order_id_(std::move(order_id)),
      order_number_(std::move(order_number)),
      order_type_(std::move(order_type)),
      original_(original),
      proposed_(original) {}

PendingOrderModificationSession PendingOrderModificationSession::from_order(const PendingOrder& order) {
    return PendingOrderModificationSession(order.order_id(), order.order_number(),
                                           std::string(core::enum_text(order.order_type)),
                                           PendingOrderModificationValues::from_order(order));
}

bool PendingOrderModificationSession::active() const noexcept {
    return state_ != State::COMMITTED && state_ != State::CANCELLED && state_ != State::CLOSED;
}

void PendingOrderModificationSession::require_active() const {
    if (!active()) {
        throw core::RuntimeError("Pending-order modification session is no longer active.");
    }
}

void PendingOrderModificationSession::propose_level(std::string_view level, double price) {
    require_active();
    PendingOrderModificationValues next = proposed_;
    if (level == "entry") {
        next.entry_price = price;
    } else if (level == "sl") {
        next.stop_loss = price;
    } else if (level == "tp") {
        next.take_profit = price;
    } else {
        throw core::ValueError("Unknown pending-order modification level: " + std::string(level));
    }
    proposed_ = next;
}

void PendingOrderModificationSession::replace_proposal(const core::Json& mapping) {
    require_active();
    proposed_ = PendingOrderModificationValues::from_mapping(mapping);
}

void PendingOrderModificationSession::transition(bool permitted, State target) {
    if (!permitted) {
        throw core::RuntimeError("Invalid pending-order modification transition: " +
                                 std::string(core::enum_text(state_)) + " -> " +
                                 std::string(core::enum_text(target)));
    }
    state_ = target;
}

void PendingOrderModificationSession::open_dialog() {
    transition(state_ == State::PREVIEW, State::DIALOG_OPEN);
}

void PendingOrderModificationSession::begin_confirm() {
    transition(state_ == State::DIALOG_OPEN, State::CONFIRMING);
}

void PendingOrderModificationSession::confirmation_failed() {
    transition(state_ == State::CONFIRMING, State::DIALOG_OPEN);
}

void PendingOrderModificationSession::commit() {
    transition(state_ == State::CONFIRMING, State::COMMITTED);
}

void PendingOrderModificationSession::cancel() {
    transition(active(), State::CANCELLED);
}

void PendingOrderModificationSession::close() {
    if (state_ == State::CLOSED) {
        return;
    }
    if (active()) {
        state_ = State::CANCELLED;
    }
    state_ = State::CLOSED;
}

}  // namespace tav::trading
