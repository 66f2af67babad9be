// trading/PolicyResolution.hpp
//
// The outcome of resolving a policy for a trade operation: the policy (or
// none), where its declaration was found, and why it is unsupported.
#pragma once

#include <optional>
#include <string>

namespace tav::trading {

template <class Policy>
struct PolicyResolution {
    std::optional<Policy> policy;
    //! "order_override", "account_configuration", "simulation_configuration",
    //! "trading_product", "trading_policy" or "unresolved".
    std::string source = "unresolved";
    bool supported = false;
    std::string diagnostic;
};

}  // namespace tav::trading
