// trading/order_admission_inputs.cpp
#include "trading/order_admission_inputs.hpp"

#include <fmt/format.h>

#include "instruments/QuantityNormalizer.hpp"
#include "trading/execution_record_values.hpp"

namespace tav::trading {

using namespace record_values;

UniversalOrderRequest market_order_request(std::string_view order_identity, std::string_view direction,
                                           const instruments::QuantityInput& requested_quantity,
                                           const instruments::QuantitySpecification& specification,
                                           core::UtcTime snapshot_time) {
    UniversalOrderRequestFields f;
    f.order_id = order_identity.empty()
                     ? fmt::format("market:{}:{}", iso_datetime_text(snapshot_time), direction)
                     : std::string(order_identity);
    f.side = std::string(direction);
    f.order_type = OrderType::MARKET;
    f.quantity = instruments::QuantityNormalizer(specification).normalize(requested_quantity);
    f.submitted_at = snapshot_time;
    f.time_in_force = TimeInForce::IMMEDIATE;
    f.fill_policy = FillPolicy::SIMULATED_FULL_FILL;
    return UniversalOrderRequest(std::move(f));
}

PositionSnapshot partial_close_snapshot(const Trade& trade) {
    const auto quantity = [](const std::string& text) {
        return text.empty() ? instruments::PositionQuantity() : instruments::PositionQuantity(text);
    };
    PositionSnapshotFields f;
    f.position_id = trade.trade_id;
    f.state = trade.position_state == "partially_closed" ? PositionState::PARTIALLY_CLOSED : PositionState::OPEN;
    f.original_quantity = quantity(trade.original_quantity_exact);
    f.remaining_quantity = quantity(trade.remaining_quantity_exact);
    f.closed_quantity = quantity(trade.closed_quantity_exact);
    f.lifecycle_policy_id = trade.lifecycle_policy_id;
    f.lifecycle_policy_version = trade.lifecycle_policy_version;
    f.applied_event_ids.insert(trade.applied_lifecycle_event_ids.begin(), trade.applied_lifecycle_event_ids.end());
    return PositionSnapshot(std::move(f));
}

}  // namespace tav::trading
