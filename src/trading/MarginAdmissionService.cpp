// trading/MarginAdmissionService.cpp
#include "trading/MarginAdmissionService.hpp"

#include <algorithm>

namespace tav::trading {

MarginAdmissionDecision MarginAdmissionService::evaluate(const MarginRequirement& requirement,
                                                         const AccountMarginState& state,
                                                         const instruments::TradingPolicy& policy) const {
    const core::Decimal required = requirement.initial_margin() + requirement.reserved_margin();
    MarginAdmissionDecision decision;
    decision.required_margin = required;
    decision.available_margin = state.free_margin;
    decision.margin_profile_id = requirement.margin_profile_id();

    std::optional<MarginRejectionCode> code;
    if (requirement.margin_currency() != state.margin_currency) {
        code = MarginRejectionCode::CURRENCY_CONVERSION_REQUIRED;
    } else if (is_leveraged(requirement.margin_model_type()) && !policy.supports_margin()) {
        code = MarginRejectionCode::MARGIN_NOT_SUPPORTED;
    } else if (required > state.free_margin) {
        code = MarginRejectionCode::INSUFFICIENT_FREE_MARGIN;
    }
    if (!code) {
        decision.accepted = true;
        decision.shortfall = core::Decimal();
        return decision;
    }
    decision.rejection_code = code;
    decision.shortfall = std::max(core::Decimal(), required - state.free_margin);
    return decision;
}

}  // namespace tav::trading
