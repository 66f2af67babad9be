// trading/lifecycle_reconciliation.hpp
//
// Bringing lifecycle records and the live book together: reconciliation
// (which orders and positions disagree with the trade engine and the
// pending-order registry) and the migration of position records saved before
// they carried lifecycle data.
#pragma once

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "trading/OrderSnapshot.hpp"
#include "trading/PositionSnapshot.hpp"
#include "trading/Trade.hpp"

namespace tav::trading {

struct ExecutionLifecycleReconciliationResult {
    bool reconciled = true;
    std::vector<OrderSnapshot> orders;
    std::vector<PositionSnapshot> positions;
    std::vector<std::string> warnings;
};

//! Warnings, in order: pending orders missing from `pending_order_ids`, then
//! live positions missing from `open_trade_ids` and closed ones still in it.
[[nodiscard]] ExecutionLifecycleReconciliationResult reconcile_lifecycle(
    const std::vector<OrderSnapshot>& orders, const std::vector<PositionSnapshot>& positions,
    const std::set<std::string>& open_trade_ids, const std::set<std::string>& pending_order_ids);

//! The lifecycle snapshot of a record without lifecycle data, from its status
//! and volumes. Throws core::ValueError "Position quantity cannot be
//! negative." when the remaining volume exceeds the original one.
[[nodiscard]] PositionSnapshot migrate_legacy_position(const Trade& trade,
                                                       std::string_view lifecycle_policy_id = "FOREX_STANDARD_LIFECYCLE",
                                                       std::string_view lifecycle_policy_version = "1.0");

}  // namespace tav::trading
