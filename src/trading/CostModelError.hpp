// trading/CostModelError.hpp
//
// The error family of the cost model (charges, taxes, financing, the cost
// ledger). Every kind is an invalid value, so a caller that guards against bad
// values also guards against every cost-model failure.
#pragma once

#include "core/Errors.hpp"

namespace tav::trading {

class CostModelError : public core::ValueError {
public:
    using core::ValueError::ValueError;
};

//! A charge rule or profile failed validation, or rule dependencies form a cycle.
class InvalidChargeRuleError : public CostModelError {
public:
    using CostModelError::CostModelError;
};

//! A registry was given a second profile with the same id and version.
class DuplicateProfileError : public CostModelError {
public:
    using CostModelError::CostModelError;
};

//! No profile of the id, or no profile id for a product.
class UnknownProfileError : public CostModelError {
public:
    using CostModelError::CostModelError;
};

//! The profile id is known, but not in the requested version.
class ProfileVersionError : public CostModelError {
public:
    using CostModelError::CostModelError;
};

//! A charge basis or financing model that cannot be computed, or a missing rate.
class UnsupportedCostModelError : public CostModelError {
public:
    using CostModelError::CostModelError;
};

//! A computation or booking met a missing currency or two different ones.
class CurrencyConversionRequiredError : public CostModelError {
public:
    using CostModelError::CostModelError;
};

}  // namespace tav::trading
