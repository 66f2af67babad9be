// trading/MarginErrors.hpp
//
// The margin model's error family. Every member is a `MarginError`, and that
// is an invalid-value error, so a caller that catches core::ValueError catches
// the whole family. Business refusals (not enough free margin, a product that
// needs an external margin service) are never errors: they are admission
// decisions with a code.
#pragma once

#include "core/Errors.hpp"

namespace tav::trading {

//! Invalid or non-finite decimals, negative requirement amounts, a missing
//! requirement currency, a non-positive account conversion rate.
class MarginError : public core::ValueError {
public:
    using core::ValueError::ValueError;
};

//! A leverage that is not positive, or a ratio text whose base is not 1.
class InvalidLeverageError : public MarginError {
public:
    using MarginError::MarginError;
};

//! A profile field or combination that is invalid, a policy that does not allow
//! the profile, a calculator that lacks its parameter.
class InvalidMarginProfileError : public MarginError {
public:
    using MarginError::MarginError;
};

//! A (profile id, version) key registered twice.
class DuplicateMarginProfileError : public MarginError {
public:
    using MarginError::MarginError;
};

//! No profile with that id, or no profile for a product.
class UnknownMarginProfileError : public MarginError {
public:
    using MarginError::MarginError;
};

//! The id is registered, but not in the requested version.
class MarginProfileVersionError : public MarginError {
public:
    using MarginError::MarginError;
};

//! No calculator exists for the profile's model type.
class UnsupportedMarginModelError : public MarginError {
public:
    using MarginError::MarginError;
};

}  // namespace tav::trading
