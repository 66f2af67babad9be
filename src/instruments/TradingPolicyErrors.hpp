// instruments/TradingPolicyErrors.hpp
//
// Why a trading policy cannot be registered, found or restored. All are value
// errors; `what()` is the exact message.
#pragma once

#include "core/Errors.hpp"

namespace tav::instruments {

//! Policy registry and resolution.
class TradingPolicyError : public core::ValueError {
public:
    using core::ValueError::ValueError;
};

//! A policy id is not registered, or a product has no default policy.
class UnknownTradingPolicyError : public TradingPolicyError {
public:
    using TradingPolicyError::TradingPolicyError;
};

//! A saved policy version cannot be restored by the installed policy.
class TradingPolicyVersionError : public TradingPolicyError {
public:
    using TradingPolicyError::TradingPolicyError;
};

//! A policy id is registered twice.
class DuplicateTradingPolicyError : public TradingPolicyError {
public:
    using TradingPolicyError::TradingPolicyError;
};

}  // namespace tav::instruments
