// trading/lifecycle_reconciliation.cpp
#include "trading/lifecycle_reconciliation.hpp"

#include <algorithm>
#include <cctype>

#include <fmt/format.h>

namespace tav::trading {

ExecutionLifecycleReconciliationResult reconcile_lifecycle(const std::vector<OrderSnapshot>& orders,
                                                           const std::vector<PositionSnapshot>& positions,
                                                           const std::set<std::string>& open_trade_ids,
                                                           const std::set<std::string>& pending_order_ids) {
    ExecutionLifecycleReconciliationResult result;
    for (const auto& order : orders) {
        if (order.state() == OrderState::PENDING && !pending_order_ids.contains(order.order_id())) {
            result.warnings.push_back(
                fmt::format("Pending order {} is missing from the pending-order registry.", order.order_id()));
        }
    }
    for (const auto& position : positions) {
        const bool listed = open_trade_ids.contains(position.position_id());
        if (position.is_live() && !listed) {
            result.warnings.push_back(
                fmt::format("Open position {} is missing from the trade engine.", position.position_id()));
        } else if (position.state() == PositionState::CLOSED && listed) {
            result.warnings.push_back(
                fmt::format("Closed position {} remains open in the trade engine.", position.position_id()));
        }
    }
    result.reconciled = result.warnings.empty();
    result.orders = orders;
    result.positions = positions;
    return result;
}

PositionSnapshot migrate_legacy_position(const Trade& trade, std::string_view lifecycle_policy_id,
                                         std::string_view lifecycle_policy_version) {
    using instruments::PositionQuantity;
    const PositionQuantity original(trade.initial_volume != 0.0 ? trade.initial_volume : trade.lot_size);
    std::string status = trade.status;
    std::transform(status.begin(), status.end(), status.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    const bool open = status.empty() || status == "OPEN";
    const PositionQuantity remaining =
        open ? PositionQuantity(trade.current_volume != 0.0 ? trade.current_volume : trade.lot_size) : PositionQuantity();
    const PositionQuantity closed(original.amount() - remaining.amount());

    PositionSnapshotFields f;
    f.position_id = trade.trade_id;
    f.state = !open ? PositionState::CLOSED
                    : (closed.is_zero() ? PositionState::OPEN : PositionState::PARTIALLY_CLOSED);
    f.original_quantity = original;
    f.remaining_quantity = remaining;
    f.closed_quantity = closed;
    f.lifecycle_policy_id = std::string(lifecycle_policy_id);
    f.lifecycle_policy_version = std::string(lifecycle_policy_version);
    f.close_reason = open ? std::string() : std::string("unknown_legacy");
    f.diagnostics = {"Migrated from legacy trade status and lot_size fields."};
    return PositionSnapshot(std::move(f));
}

}  // namespace tav::trading
