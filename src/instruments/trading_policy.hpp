// instruments/trading_policy.hpp
//
// Trading policies in one include: the declaration, its registry and built-in
// policies, the resolver that picks a product's policy and the name validator.
#pragma once

#include "instruments/TradingPolicy.hpp"            // IWYU pragma: export
#include "instruments/TradingPolicyCapability.hpp"  // IWYU pragma: export
#include "instruments/TradingPolicyErrors.hpp"      // IWYU pragma: export
#include "instruments/TradingPolicyRegistry.hpp"    // IWYU pragma: export
#include "instruments/TradingPolicyResolver.hpp"    // IWYU pragma: export
#include "instruments/TradingPolicyValidator.hpp"   // IWYU pragma: export
