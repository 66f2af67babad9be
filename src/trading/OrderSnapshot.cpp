// trading/OrderSnapshot.cpp
#include "trading/OrderSnapshot.hpp"

#include "trading/LifecyclePolicyError.hpp"
#include "trading/execution_record_values.hpp"

namespace tav::trading {

using namespace record_values;

OrderSnapshot::OrderSnapshot(OrderSnapshotFields fields) : fields_(std::move(fields)) {
    const auto& f = fields_;
    if (f.filled_quantity > f.requested_quantity ||
        f.remaining_quantity.amount() != f.requested_quantity.amount() - f.filled_quantity.amount()) {
        throw LifecyclePolicyError("Order quantity conservation failed.");
    }
}

bool OrderSnapshot::has_applied(std::string_view event_id) const {
    return fields_.applied_event_ids.contains(std::string(event_id));
}

OrderSnapshot OrderSnapshot::transition(OrderState target, std::string_view event_id,
                                        const std::function<void(OrderSnapshotFields&)>& changes) const {
    if (!event_id.empty() && has_applied(event_id)) {
        return *this;
    }
    check_order_transition(fields_.state, target);
    OrderSnapshotFields next = fields_;
    if (changes) {
        changes(next);
    }
    next.state = target;
    if (!event_id.empty()) {
        next.applied_event_ids.insert(std::string(event_id));
    }
    return OrderSnapshot(std::move(next));
}

core::Json OrderSnapshot::to_dict() const {
    const auto& f = fields_;
    core::Json out = core::Json::object();
    out["order_id"] = f.order_id;
    out["state"] = std::string(core::enum_text(f.state));
    out["requested_quantity"] = f.requested_quantity.to_persistence_value();
    out["filled_quantity"] = f.filled_quantity.to_persistence_value();
    out["remaining_quantity"] = f.remaining_quantity.to_persistence_value();
    out["average_fill_price"] = persisted(f.average_fill_price);
    out["submitted_at"] = persisted(f.submitted_at);
    out["triggered_at"] = persisted(f.triggered_at);
    out["filled_at"] = persisted(f.filled_at);
    out["cancelled_at"] = persisted(f.cancelled_at);
    out["expired_at"] = persisted(f.expired_at);
    out["rejection_code"] = f.rejection_code;
    out["execution_policy_id"] = f.execution_policy_id;
    out["execution_policy_version"] = f.execution_policy_version;
    out["lifecycle_policy_id"] = f.lifecycle_policy_id;
    out["lifecycle_policy_version"] = f.lifecycle_policy_version;
    out["applied_event_ids"] = persisted(f.applied_event_ids);
    return out;
}

OrderSnapshot OrderSnapshot::from_dict(const core::Json& payload) {
    OrderSnapshotFields f;
    f.order_id = required_text_at(payload, "order_id");
    f.state = core::parse_enum_strict<OrderState>(required_text_at(payload, "state"));
    f.requested_quantity = instruments::quantity_from_json(core::require_key(payload, "requested_quantity"));
    f.filled_quantity = instruments::quantity_from_json(core::require_key(payload, "filled_quantity"));
    f.remaining_quantity = instruments::quantity_from_json(core::require_key(payload, "remaining_quantity"));
    f.average_fill_price = optional_decimal_at(payload, "average_fill_price");
    f.submitted_at = optional_datetime_at(payload, "submitted_at");
    f.triggered_at = optional_datetime_at(payload, "triggered_at");
    f.filled_at = optional_datetime_at(payload, "filled_at");
    f.cancelled_at = optional_datetime_at(payload, "cancelled_at");
    f.expired_at = optional_datetime_at(payload, "expired_at");
    f.rejection_code = text_at(payload, "rejection_code");
    f.execution_policy_id = text_at(payload, "execution_policy_id");
    f.execution_policy_version = text_at(payload, "execution_policy_version");
    f.lifecycle_policy_id = text_at(payload, "lifecycle_policy_id");
    f.lifecycle_policy_version = text_at(payload, "lifecycle_policy_version");
    for (auto& id : texts_at(payload, "applied_event_ids")) {
        f.applied_event_ids.insert(std::move(id));
    }
    return OrderSnapshot(std::move(f));
}

}  // namespace tav::trading
