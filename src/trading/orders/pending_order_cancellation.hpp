// trading/orders/pending_order_cancellation.hpp
//
// The bulk cancellation behind the workspace's cancel-selected and
// cancel-all commands. It changes no order itself: each order still pending
// goes through the workspace's single-order cancel command.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "trading/orders/BatchActionResult.hpp"
#include "trading/orders/PendingOrder.hpp"

namespace tav::trading {

inline constexpr std::string_view CANCELLATION_REJECTED_REASON = "Cancellation was rejected.";

//! Orders that are gone or no longer PENDING are skipped with "Order is
//! {state in lower case}." ("Order is unavailable." for a missing order);
//! the others are cancelled through `cancel_command`. Never raises for a
//! single order.
[[nodiscard]] PendingCancellationBatchResult cancel_pending_orders_by_identity(
    const std::vector<std::string>& order_ids,
    const std::function<std::shared_ptr<PendingOrder>(std::string_view)>& resolver,
    const std::function<bool(std::string_view)>& cancel_command);

}  // namespace tav::trading
