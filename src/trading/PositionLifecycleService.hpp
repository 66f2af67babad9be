// trading/PositionLifecycleService.hpp
//
// Partial-close validation, and the answer for lifecycle actions the
// simulator leaves to an outside system (expiry, settlement).
//
// A partial close must be allowed by both policies, find the position open
// or partially closed, close a valid quantity no larger than what remains,
// and leave either nothing or a remainder that is itself a valid quantity
// (0.50 of 0.505 lots is refused: 0.005 would be left).
#pragma once

#include <string_view>

#include "instruments/PositionQuantity.hpp"
#include "instruments/QuantitySpecification.hpp"
#include "trading/ExecutionPolicy.hpp"
#include "trading/LifecycleAction.hpp"
#include "trading/OrderValidationDecision.hpp"
#include "trading/PositionLifecyclePolicy.hpp"
#include "trading/PositionSnapshot.hpp"

namespace tav::trading {

class PositionLifecycleService {
public:
    //! Never throws; the decision carries no policy identities and no order terms.
    [[nodiscard]] OrderValidationDecision validate_partial_close(
        const PositionSnapshot& position, const instruments::QuantityInput& quantity,
        const ExecutionPolicy& execution_policy, const PositionLifecyclePolicy& lifecycle_policy,
        const instruments::QuantitySpecification& quantity_specification) const;

    //! Action "position:{position_id}:{action}", external_action_required,
    //! "{action} requires an external implementation.".
    [[nodiscard]] LifecycleActionResult unsupported_expiry_or_settlement(const PositionSnapshot& position,
                                                                         std::string_view action) const;
};

}  // namespace tav::trading
