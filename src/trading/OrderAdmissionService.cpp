// trading/OrderAdmissionService.cpp
#include "trading/OrderAdmissionService.hpp"

#include <algorithm>
#include <cctype>

#include "instruments/QuantityNormalizer.hpp"

namespace tav::trading {

namespace {

bool positive(const std::optional<core::Decimal>& price) {
    return price && price->sign() > 0;
}

bool mentions_currency(std::string code) {
    std::transform(code.begin(), code.end(), code.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return code.find("currency") != std::string::npos;
}

}  // namespace

OrderValidationDecision OrderAdmissionService::validate(const UniversalOrderRequest& request,
                                                        const ExecutionPolicy& execution_policy,
                                                        const PositionLifecyclePolicy& lifecycle_policy,
                                                        const instruments::QuantitySpecification& quantity_specification,
                                                        const OrderAdmissionContext& context) const {
    const TimeInForce time_in_force = request.time_in_force().value_or(execution_policy.default_time_in_force());
    const FillPolicy fill_policy = request.fill_policy().value_or(execution_policy.default_fill_policy());
    const auto validation = instruments::QuantityNormalizer(quantity_specification).validate(request.quantity());

    OrderValidationDecision decision;
    decision.execution_policy_id = execution_policy.execution_policy_id();
    decision.execution_policy_version = execution_policy.version();
    decision.lifecycle_policy_id = lifecycle_policy.lifecycle_policy_id();
    decision.lifecycle_policy_version = lifecycle_policy.version();
    decision.normalized_order_type = request.order_type();
    decision.normalized_time_in_force = time_in_force;
    decision.normalized_fill_policy = fill_policy;
    decision.quantity_validation_result = validation;

    const auto reject = [&decision](RejectionCode code, std::string message) {
        decision.accepted = false;
        decision.rejection_code = code;
        decision.message = std::move(message);
        return decision;
    };

    const OrderType type = request.order_type();
    if (request.quantity().is_zero() || !validation.is_valid) {
        return reject(RejectionCode::INVALID_QUANTITY,
                      validation.reason.empty() ? "Quantity must be positive." : validation.reason);
    }
    if (!execution_policy.supported_order_types().contains(type)) {
        return reject(RejectionCode::ORDER_TYPE_NOT_SUPPORTED, "Order type is not supported.");
    }
    if (!execution_policy.supported_time_in_force().contains(time_in_force)) {
        return reject(RejectionCode::TIME_IN_FORCE_NOT_SUPPORTED, "Time in force is not supported.");
    }
    if (!execution_policy.supported_fill_policies().contains(fill_policy)) {
        return reject(RejectionCode::FILL_POLICY_NOT_SUPPORTED, "Fill policy is not supported.");
    }
    if (type != OrderType::MARKET && !execution_policy.supports(ExecutionPolicyCapability::PENDING_ORDER)) {
        return reject(RejectionCode::PENDING_ORDER_NOT_SUPPORTED, "Pending orders are not supported.");
    }
    if ((type == OrderType::LIMIT || type == OrderType::STOP_LIMIT) && !positive(request.limit_price())) {
        return reject(RejectionCode::INVALID_PRICE, "A positive limit price is required.");
    }
    if ((type == OrderType::STOP || type == OrderType::STOP_LIMIT) && !positive(request.stop_price())) {
        return reject(RejectionCode::INVALID_TRIGGER_PRICE, "A positive stop price is required.");
    }
    if (context.session_state != nullptr &&
        execution_policy.supports(ExecutionPolicyCapability::SESSION_RESTRICTION) &&
        !context.session_state->order_entry_permitted) {
        return reject(RejectionCode::MARKET_CLOSED, "Order entry is not permitted in the current session.");
    }
    if (context.opens_short_exposure && !execution_policy.supports(ExecutionPolicyCapability::SHORT_SELLING)) {
        return reject(RejectionCode::SHORT_SELLING_NOT_SUPPORTED, "Opening short exposure is not supported.");
    }
    if (context.creates_hedge && !execution_policy.supports(ExecutionPolicyCapability::HEDGING)) {
        return reject(RejectionCode::HEDGING_NOT_SUPPORTED, "Hedging is not supported.");
    }
    if (context.margin_admission && !context.margin_admission->accepted) {
        return reject(mentions_currency(context.margin_admission->rejection_code)
                          ? RejectionCode::CURRENCY_CONVERSION_REQUIRED
                          : RejectionCode::INSUFFICIENT_MARGIN,
                      "Margin admission rejected the order.");
    }
    if (!context.cost_profiles_ready) {
        return reject(RejectionCode::CURRENCY_CONVERSION_REQUIRED, "Cost profile or currency conversion is unresolved.");
    }
    decision.accepted = true;
    return decision;
}

}  // namespace tav::trading
