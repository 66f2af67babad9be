// trading/order_admission_inputs.hpp
//
// The records the trade engine adapter hands to admission and to
// partial-close validation, built the one way they are always built: a
// market order request from a requested quantity normalised to the product's
// specification, and the lifecycle snapshot of a position record.
#pragma once

#include <string_view>

#include "core/UtcTime.hpp"
#include "instruments/PositionQuantity.hpp"
#include "instruments/QuantitySpecification.hpp"
#include "trading/PositionSnapshot.hpp"
#include "trading/Trade.hpp"
#include "trading/UniversalOrderRequest.hpp"

namespace tav::trading {

//! A market order: identifier `order_identity`, or "market:{time}:{direction}"
//! when empty; quantity normalised half-up to the specification's step and
//! precision (0.004 lots become 0, which admission refuses as
//! "below_minimum"); time in force immediate; fill policy simulated_full_fill.
//! Throws the quantity errors for a negative or non-finite quantity.
[[nodiscard]] UniversalOrderRequest market_order_request(std::string_view order_identity, std::string_view direction,
                                                         const instruments::QuantityInput& requested_quantity,
                                                         const instruments::QuantitySpecification& specification,
                                                         core::UtcTime snapshot_time);

//! The snapshot partial-close validation judges: partially_closed when the
//! record says so, else open, with the record's exact quantity texts, its
//! lifecycle policy and applied events. Throws LifecyclePolicyError "Position
//! quantity conservation failed." when the texts do not add up.
[[nodiscard]] PositionSnapshot partial_close_snapshot(const Trade& trade);

}  // namespace tav::trading
