// trading/orders/pending_order_cancellation.cpp
#include "trading/orders/pending_order_cancellation.hpp"

#include "trading/orders/order_values.hpp"

namespace tav::trading {

PendingCancellationBatchResult cancel_pending_orders_by_identity(
    const std::vector<std::string>& order_ids,
    const std::function<std::shared_ptr<PendingOrder>(std::string_view)>& resolver,
    const std::function<bool(std::string_view)>& cancel_command) {
    PendingCancellationBatchResult result;
    result.requested_ids = unique_identities(order_ids);
    for (const auto& identity : result.requested_ids) {
        const std::shared_ptr<PendingOrder> order = resolver(identity);
        if (!order || !order->is_pending()) {
            const std::string state =
                order ? order_values::lower(core::enum_text(order->state)) : std::string("unavailable");
            result.skipped.emplace_back(identity, "Order is " + state + ".");
            continue;
        }
        record_batch_command(result, identity, cancel_command, CANCELLATION_REJECTED_REASON);
    }
    return result;
}

}  // namespace tav::trading
