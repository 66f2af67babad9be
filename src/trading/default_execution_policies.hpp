// trading/default_execution_policies.hpp
//
// The built-in execution and lifecycle policies that the built-in trading
// products declare, and fresh registries holding them.
#pragma once

#include <vector>

#include "trading/ExecutionPolicy.hpp"
#include "trading/PositionLifecyclePolicy.hpp"
#include "trading/VersionedPolicyRegistry.hpp"

namespace tav::trading {

//! Twelve policies in registration order; OPTIONS_GENERIC_EXECUTION, last,
//! supports nothing, so admission refuses every order under it.
[[nodiscard]] std::vector<ExecutionPolicy> default_execution_policies();
//! Eleven policies in registration order; the MIS ones are intraday (square-off
//! at 15:15 Asia/Kolkata, no overnight holding).
[[nodiscard]] std::vector<PositionLifecyclePolicy> default_lifecycle_policies();

//! A new registry of the built-in policies on each call.
[[nodiscard]] ExecutionPolicyRegistry default_execution_policy_registry();
[[nodiscard]] PositionLifecyclePolicyRegistry default_lifecycle_policy_registry();

}  // namespace tav::trading
