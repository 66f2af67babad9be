// trading/PositionSnapshot.hpp
//
// The lifecycle view of one position: state, exact quantities, policy
// identity, close reason and the events already applied. Immutable, changed
// only through `transition` and `close_quantity`, each checked against the
// position table and against conservation (remaining + closed = original).
// The position record (trading/Trade.hpp) keeps the same states in its own
// lifecycle fields.
#pragma once

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/Json.hpp"
#include "core/UtcTime.hpp"
#include "instruments/PositionQuantity.hpp"
#include "trading/lifecycle_transitions.hpp"

namespace tav::trading {

struct PositionSnapshotFields {
    std::string position_id;
    PositionState state = PositionState::OPEN;
    instruments::PositionQuantity original_quantity;
    instruments::PositionQuantity remaining_quantity;
    instruments::PositionQuantity closed_quantity;
    std::string lifecycle_policy_id;
    std::string lifecycle_policy_version;
    std::string close_reason;
    std::optional<core::UtcTime> scheduled_square_off_at;
    std::set<std::string> applied_event_ids;
    std::vector<std::string> diagnostics;

    bool operator==(const PositionSnapshotFields&) const = default;
};

class PositionSnapshot {
public:
    //! Throws LifecyclePolicyError "Position quantity conservation failed.".
    explicit PositionSnapshot(PositionSnapshotFields fields);

    [[nodiscard]] const PositionSnapshotFields& fields() const noexcept { return fields_; }
    [[nodiscard]] const std::string& position_id() const noexcept { return fields_.position_id; }
    [[nodiscard]] PositionState state() const noexcept { return fields_.state; }
    [[nodiscard]] const instruments::PositionQuantity& remaining_quantity() const noexcept {
        return fields_.remaining_quantity;
    }
    [[nodiscard]] bool has_applied(std::string_view event_id) const;
    //! Open or partially closed.
    [[nodiscard]] bool is_live() const noexcept {
        return fields_.state == PositionState::OPEN || fields_.state == PositionState::PARTIALLY_CLOSED;
    }

    //! As OrderSnapshot::transition, with the position table.
    [[nodiscard]] PositionSnapshot transition(PositionState target, std::string_view event_id = {},
                                              const std::function<void(PositionSnapshotFields&)>& changes = {}) const;

    //! Books a close of part or all of the remaining quantity: closed when
    //! nothing remains, else partially_closed (checked against the table, so
    //! only open and partially closed positions, or one closing in full).
    //! An applied event identifier returns the snapshot unchanged. Throws
    //! LifecyclePolicyError "Close quantity must be positive and no greater
    //! than remaining quantity.", InvalidStateTransition and the quantity errors.
    [[nodiscard]] PositionSnapshot close_quantity(const instruments::QuantityInput& quantity,
                                                  std::string_view event_id, std::string_view reason) const;

    [[nodiscard]] core::Json to_dict() const;
    //! "position_id", "state", the three quantities, "lifecycle_policy_id" and
    //! "lifecycle_policy_version" are required (core::KeyError).
    [[nodiscard]] static PositionSnapshot from_dict(const core::Json& payload);

    bool operator==(const PositionSnapshot&) const = default;

private:
    PositionSnapshotFields fields_;
};

}  // namespace tav::trading
