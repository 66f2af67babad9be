// instruments/TradingPolicyValidator.cpp
#include "instruments/TradingPolicyValidator.hpp"

namespace tav::instruments {

TradingPolicyValidationObservation TradingPolicyValidator::observe(const TradingPolicy* policy,
                                                                   std::optional<std::string_view> capability) const {
    TradingPolicyValidationObservation result;
    if (policy == nullptr || policy->policy_id().empty()) {
        result.reason = "missing_policy";
        return result;
    }
    result.policy_id = policy->policy_id();
    if (capability && !core::try_parse_enum<TradingPolicyCapability>(*capability)) {
        result.reason = "unknown_capability";
        return result;
    }
    result.valid = true;
    return result;
}

}  // namespace tav::instruments
