// instruments/TradingPolicyValidator.hpp
//
// An informational check of policy and capability names. It does not ask
// whether the policy grants the capability, and it never rejects anything.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "instruments/TradingPolicy.hpp"

namespace tav::instruments {

struct TradingPolicyValidationObservation {
    std::string policy_id;
    bool valid = false;
    std::string reason;  //!< "", "missing_policy" or "unknown_capability"

    bool operator==(const TradingPolicyValidationObservation&) const = default;
};

class TradingPolicyValidator {
public:
    //! No policy, or one with an empty id: "missing_policy"; a capability text
    //! that names no capability: "unknown_capability"; anything else is valid.
    [[nodiscard]] TradingPolicyValidationObservation observe(
        const TradingPolicy* policy, std::optional<std::string_view> capability = std::nullopt) const;
};

}  // namespace tav::instruments
