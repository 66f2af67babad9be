// trading/PositionSnapshot.cpp
#include "trading/PositionSnapshot.hpp"

#include "trading/LifecyclePolicyError.hpp"
#include "trading/execution_record_values.hpp"

namespace tav::trading {

using namespace record_values;

PositionSnapshot::PositionSnapshot(PositionSnapshotFields fields) : fields_(std::move(fields)) {
    const auto& f = fields_;
    if (f.remaining_quantity.amount() + f.closed_quantity.amount() != f.original_quantity.amount()) {
        throw LifecyclePolicyError("Position quantity conservation failed.");
    }
}

bool PositionSnapshot::has_applied(std::string_view event_id) const {
    return fields_.applied_event_ids.contains(std::string(event_id));
}

PositionSnapshot PositionSnapshot::transition(PositionState target, std::string_view event_id,
                                              const std::function<void(PositionSnapshotFields&)>& changes) const {
    if (!event_id.empty() && has_applied(event_id)) {
        return *this;
    }
    check_position_transition(fields_.state, target);
    PositionSnapshotFields next = fields_;
    if (changes) {
        changes(next);
    }
    next.state = target;
    if (!event_id.empty()) {
        next.applied_event_ids.insert(std::string(event_id));
    }
    return PositionSnapshot(std::move(next));
}

PositionSnapshot PositionSnapshot::close_quantity(const instruments::QuantityInput& quantity,
                                                  std::string_view event_id, std::string_view reason) const {
    if (!event_id.empty() && has_applied(event_id)) {
        return *this;
    }
    const instruments::PositionQuantity amount(quantity);
    if (amount.is_zero() || amount > fields_.remaining_quantity) {
        throw LifecyclePolicyError("Close quantity must be positive and no greater than remaining quantity.");
    }
    const instruments::PositionQuantity remaining(fields_.remaining_quantity.amount() - amount.amount());
    const instruments::PositionQuantity closed(fields_.closed_quantity.amount() + amount.amount());
    const PositionState target = remaining.is_zero() ? PositionState::CLOSED : PositionState::PARTIALLY_CLOSED;
    check_position_transition(fields_.state, target);
    PositionSnapshotFields next = fields_;
    next.state = target;
    next.remaining_quantity = remaining;
    next.closed_quantity = closed;
    next.close_reason = std::string(reason);
    if (!event_id.empty()) {
        next.applied_event_ids.insert(std::string(event_id));
    }
    return PositionSnapshot(std::move(next));
}

core::Json PositionSnapshot::to_dict() const {
    const auto& f = fields_;
    core::Json out = core::Json::object();
    out["position_id"] = f.position_id;
    out["state"] = std::string(core::enum_text(f.state));
    out["original_quantity"] = f.original_quantity.to_persistence_value();
    out["remaining_quantity"] = f.remaining_quantity.to_persistence_value();
    out["closed_quantity"] = f.closed_quantity.to_persistence_value();
    out["lifecycle_policy_id"] = f.lifecycle_policy_id;
    out["lifecycle_policy_version"] = f.lifecycle_policy_version;
    out["close_reason"] = f.close_reason;
    out["scheduled_square_off_at"] = persisted(f.scheduled_square_off_at);
    out["applied_event_ids"] = persisted(f.applied_event_ids);
    core::Json diagnostics = core::Json::array();
    for (const auto& line : f.diagnostics) {
        diagnostics.push_back(line);
    }
    out["diagnostics"] = std::move(diagnostics);
    return out;
}

PositionSnapshot PositionSnapshot::from_dict(const core::Json& payload) {
    PositionSnapshotFields f;
    f.position_id = required_text_at(payload, "position_id");
    f.state = core::parse_enum_strict<PositionState>(required_text_at(payload, "state"));
    f.original_quantity = instruments::quantity_from_json(core::require_key(payload, "original_quantity"));
    f.remaining_quantity = instruments::quantity_from_json(core::require_key(payload, "remaining_quantity"));
    f.closed_quantity = instruments::quantity_from_json(core::require_key(payload, "closed_quantity"));
    f.lifecycle_policy_id = required_text_at(payload, "lifecycle_policy_id");
    f.lifecycle_policy_version = required_text_at(payload, "lifecycle_policy_version");
    f.close_reason = text_at(payload, "close_reason");
    f.scheduled_square_off_at = optional_datetime_at(payload, "scheduled_square_off_at");
    for (auto& id : texts_at(payload, "applied_event_ids")) {
        f.applied_event_ids.insert(std::move(id));
    }
    f.diagnostics = texts_at(payload, "diagnostics");
    return PositionSnapshot(std::move(f));
}

}  // namespace tav::trading
