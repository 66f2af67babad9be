// trading/orders/PendingOrder.cpp
#include "trading/orders/PendingOrder.hpp"

#include <algorithm>

#include "core/Errors.hpp"
#include "core/Uuid.hpp"
#include "storage/replay_timezone.hpp"
#include "trading/adapter/TradeIdGenerator.hpp"
#include "trading/orders/order_values.hpp"

namespace tav::trading {

namespace {

// Numbers for orders created or read without one. Independent of the
// workspace's generator: the workspace always passes its own number and
// renumbers orders after a restore.
TradeIdGenerator& fallback_numbers() {
    static TradeIdGenerator generator;
    return generator;
}

core::Json optional_json(const std::optional<double>& value) {
    return value ? core::Json(*value) : core::Json(nullptr);
}

std::string iso_or_empty(const std::optional<core::UtcTime>& value) {
    return value ? storage::canonical_utc_iso(storage::TimeValue(*value)) : std::string();
}

}  // namespace

std::string_view pending_order_label(PendingOrderType type) noexcept {
    switch (type) {
        case PendingOrderType::BUY_LIMIT: return "Buy Limit";
        case PendingOrderType::BUY_STOP: return "Buy Stop";
        case PendingOrderType::SELL_LIMIT: return "Sell Limit";
        case PendingOrderType::SELL_STOP: return "Sell Stop";
    }
    return {};
}

PendingOrderType parse_pending_order_type(std::string_view text) {
    return core::parse_enum_strict<PendingOrderType>(text);
}

std::string new_order_identity() {
    std::string identity = core::random_uuid4();
    identity.erase(std::remove(identity.begin(), identity.end(), '-'), identity.end());
    return identity;
}

PendingOrder PendingOrder::create(PendingOrderType order_type, double entry_price, double lot_size,
                                  const storage::TimeValue& created_at, std::optional<double> stop_loss,
                                  std::optional<double> take_profit, std::optional<double> risk_percent,
                                  std::string_view uuid, std::string_view trade_id,
                                  std::string_view visible_trade_id) {
    PendingOrder order;
    order.created_at = storage::require_canonical_utc_datetime(created_at, "PendingOrder.created_at");
    if (!uuid.empty()) {
        order.trade_id = std::string(uuid);
    } else if (!trade_id.empty()) {
        order.trade_id = std::string(trade_id);
    } else {
        order.trade_id = new_order_identity();
    }
    order.order_type = order_type;
    order.entry_price = entry_price;
    order.lot_size = lot_size;
    order.visible_trade_id = visible_trade_id.empty() ? fallback_numbers().next() : std::string(visible_trade_id);
    order.stop_loss = stop_loss;
    order.take_profit = take_profit;
    order.risk_percent = (risk_percent && *risk_percent != 0.0) ? *risk_percent : 0.0;
    return order;
}

PendingOrder PendingOrder::create(std::string_view order_type, double entry_price, double lot_size,
                                  const storage::TimeValue& created_at, std::optional<double> stop_loss,
                                  std::optional<double> take_profit, std::optional<double> risk_percent,
                                  std::string_view uuid, std::string_view trade_id,
                                  std::string_view visible_trade_id) {
    return create(parse_pending_order_type(order_type), entry_price, lot_size, created_at, stop_loss, take_profit,
                  risk_percent, uuid, trade_id, visible_trade_id);
}

bool PendingOrder::should_trigger(double price) const noexcept {
    switch (order_type) {
        case PendingOrderType::BUY_LIMIT:
        case PendingOrderType::SELL_STOP: return price <= entry_price;
        case PendingOrderType::BUY_STOP:
        case PendingOrderType::SELL_LIMIT: return price >= entry_price;
    }
    return false;
}

core::Json PendingOrder::to_dict() const {
    core::Json out = core::Json::object();
    out["uuid"] = trade_id;
    out["trade_id"] = trade_id;
    out["order_id"] = trade_id;
    out["visible_trade_id"] = visible_trade_id;
    out["order_type"] = std::string(core::enum_text(order_type));
    out["entry_price"] = entry_price;
    out["stop_loss"] = optional_json(stop_loss);
    out["take_profit"] = optional_json(take_profit);
    out["lot_size"] = lot_size;
    out["risk_percent"] = risk_percent;
    out["creation_time"] = storage::canonical_utc_iso(storage::TimeValue(created_at));
    out["current_state"] = std::string(core::enum_text(state));
    out["triggered_at"] = iso_or_empty(triggered_at);
    out["rejected_reason"] = rejected_reason;
    out["linked_trade_id"] = trade_id;
    return out;
}

PendingOrder PendingOrder::from_dict(const core::Json& payload) {
    using order_values::present;
    if (!payload.is_object()) {
        throw core::TypeError("A pending order must be a mapping, not " + payload.dump() + ".");
    }
    const auto first_present = [&payload](std::initializer_list<std::string_view> keys) -> const core::Json* {
        for (const std::string_view key : keys) {
            if (const core::Json* value = present(payload, key)) {
                return value;
            }
        }
        return nullptr;
    };

    PendingOrder order;
    const core::Json* identity = first_present({"uuid", "trade_id", "order_id", "linked_trade_id"});
    order.trade_id = identity ? order_values::to_text(*identity) : new_order_identity();

    const core::Json* type = present(payload, "order_type");
    order.order_type = type ? parse_pending_order_type(order_values::to_text(*type)) : PendingOrderType::BUY_LIMIT;

    order.entry_price = order_values::optional_number(payload, "entry_price").value_or(0.0);

    const core::Json* number = present(payload, "visible_trade_id");
    order.visible_trade_id = number ? order_values::to_text(*number) : fallback_numbers().next();

    order.stop_loss = order_values::optional_number(payload, "stop_loss");
    order.take_profit = order_values::optional_number(payload, "take_profit");

    const double lot_size = order_values::optional_number(payload, "lot_size").value_or(0.0);
    order.lot_size = lot_size == 0.0 ? 0.01 : lot_size;
    order.risk_percent = order_values::optional_number(payload, "risk_percent").value_or(0.0);

    const core::Json* created = first_present({"creation_time", "created_at"});
    order.created_at = created ? storage::require_canonical_utc_datetime(order_values::to_time_value(*created),
                                                                          "PendingOrder.created_at")
                               : core::UtcTime(std::chrono::time_point_cast<core::Microseconds>(
                                     std::chrono::system_clock::now()));

    const core::Json* state = first_present({"current_state", "state"});
    order.state = state ? core::parse_enum_strict<PendingOrderState>(order_values::to_text(*state))
                        : PendingOrderState::PENDING;

    if (const core::Json* triggered = present(payload, "triggered_at")) {
        order.triggered_at = storage::require_canonical_utc_datetime(order_values::to_time_value(*triggered),
                                                                     "PendingOrder.triggered_at");
    }
    if (const core::Json* reason = present(payload, "rejected_reason")) {
        order.rejected_reason = order_values::to_text(*reason);
    }
    const core::Json* linked = first_present({"linked_trade_id", "uuid", "trade_id", "order_id"});
    order.linked_trade_id = linked ? order_values::to_text(*linked) : std::string();
    order.selection_state = PendingOrderSelectionState::ACTIVE;
    return order;
}

}  // namespace tav::trading
