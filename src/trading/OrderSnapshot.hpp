// trading/OrderSnapshot.hpp
//
// What has happened to one order: its state, quantities, times and the
// identifiers of the events already applied to it. Immutable; every change
// is a new snapshot made by `transition`, checked against the order table
// (trading/lifecycle_transitions.hpp) and against quantity conservation
// (remaining = requested - filled, filled never above requested).
//
// A change carrying an event identifier that is already applied returns the
// snapshot unchanged without looking at the table, so replaying an event is
// harmless even when the change it caused could not be made again.
#pragma once

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "core/Decimal.hpp"
#include "core/Json.hpp"
#include "core/UtcTime.hpp"
#include "instruments/PositionQuantity.hpp"
#include "trading/lifecycle_transitions.hpp"

namespace tav::trading {

struct OrderSnapshotFields {
    std::string order_id;
    OrderState state = OrderState::CREATED;
    instruments::PositionQuantity requested_quantity;
    instruments::PositionQuantity filled_quantity;
    instruments::PositionQuantity remaining_quantity;
    std::optional<core::Decimal> average_fill_price;
    std::optional<core::UtcTime> submitted_at;
    std::optional<core::UtcTime> triggered_at;
    std::optional<core::UtcTime> filled_at;
    std::optional<core::UtcTime> cancelled_at;
    std::optional<core::UtcTime> expired_at;
    std::string rejection_code;
    std::string execution_policy_id;
    std::string execution_policy_version;
    std::string lifecycle_policy_id;
    std::string lifecycle_policy_version;
    std::set<std::string> applied_event_ids;

    bool operator==(const OrderSnapshotFields&) const = default;
};

class OrderSnapshot {
public:
    //! Throws LifecyclePolicyError "Order quantity conservation failed.".
    explicit OrderSnapshot(OrderSnapshotFields fields);

    [[nodiscard]] const OrderSnapshotFields& fields() const noexcept { return fields_; }
    [[nodiscard]] const std::string& order_id() const noexcept { return fields_.order_id; }
    [[nodiscard]] OrderState state() const noexcept { return fields_.state; }
    [[nodiscard]] const std::set<std::string>& applied_event_ids() const noexcept {
        return fields_.applied_event_ids;
    }
    [[nodiscard]] bool has_applied(std::string_view event_id) const;

    //! A new snapshot in `target` with `changes` applied to its fields and the
    //! event identifier (when not empty) recorded. Throws InvalidStateTransition
    //! and the conservation error.
    [[nodiscard]] OrderSnapshot transition(OrderState target, std::string_view event_id = {},
                                           const std::function<void(OrderSnapshotFields&)>& changes = {}) const;

    //! One key per field in field order, by the persisted-value rules.
    [[nodiscard]] core::Json to_dict() const;
    //! "order_id", "state" and the three quantities are required (core::KeyError).
    [[nodiscard]] static OrderSnapshot from_dict(const core::Json& payload);

    bool operator==(const OrderSnapshot&) const = default;

private:
    OrderSnapshotFields fields_;
};

}  // namespace tav::trading
