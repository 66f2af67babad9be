// trading/PositionLifecycleService.cpp
#include "trading/PositionLifecycleService.hpp"

#include <fmt/format.h>

#include "core/Errors.hpp"
#include "instruments/QuantityNormalizer.hpp"

namespace tav::trading {

namespace {

OrderValidationDecision rejected(RejectionCode code, std::string message,
                                 std::optional<instruments::QuantityValidationResult> validation = std::nullopt) {
    OrderValidationDecision decision;
    decision.rejection_code = code;
    decision.message = std::move(message);
    decision.quantity_validation_result = std::move(validation);
    return decision;
}

}  // namespace

OrderValidationDecision PositionLifecycleService::validate_partial_close(
    const PositionSnapshot& position, const instruments::QuantityInput& quantity,
    const ExecutionPolicy& execution_policy, const PositionLifecyclePolicy& lifecycle_policy,
    const instruments::QuantitySpecification& quantity_specification) const {
    if (!execution_policy.supports(ExecutionPolicyCapability::PARTIAL_CLOSE) ||
        !lifecycle_policy.supports_partial_close()) {
        return rejected(RejectionCode::PARTIAL_CLOSE_NOT_SUPPORTED, "Partial close is not supported.");
    }
    if (!position.is_live()) {
        return rejected(RejectionCode::INVALID_POSITION_STATE, "Position state does not permit partial close.");
    }
    instruments::PositionQuantity close;
    try {
        close = instruments::PositionQuantity(quantity);
    } catch (const core::ValueError& refused) {
        return rejected(RejectionCode::INVALID_QUANTITY, refused.what());
    }
    const instruments::QuantityNormalizer normalizer(quantity_specification);
    const auto validation = normalizer.validate(close);
    const core::Decimal remaining_after = position.remaining_quantity().amount() - close.amount();
    if (close.is_zero() || close > position.remaining_quantity() || !validation.is_valid) {
        return rejected(RejectionCode::INVALID_QUANTITY,
                        validation.reason.empty() ? "Invalid close quantity." : validation.reason, validation);
    }
    if (!remaining_after.is_zero() && !normalizer.validate(remaining_after).is_valid) {
        return rejected(RejectionCode::INVALID_QUANTITY, "Resulting remaining quantity is invalid.", validation);
    }
    OrderValidationDecision accepted;
    accepted.accepted = true;
    accepted.quantity_validation_result = validation;
    return accepted;
}

LifecycleActionResult PositionLifecycleService::unsupported_expiry_or_settlement(const PositionSnapshot& position,
                                                                                 std::string_view action) const {
    LifecycleActionResult result;
    result.action_id = fmt::format("position:{}:{}", position.position_id(), action);
    result.status = LifecycleActionStatus::EXTERNAL_ACTION_REQUIRED;
    result.position_id = position.position_id();
    result.message = fmt::format("{} requires an external implementation.", action);
    return result;
}

}  // namespace tav::trading
