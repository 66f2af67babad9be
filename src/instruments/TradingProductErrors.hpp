// instruments/TradingProductErrors.hpp
//
// Why a trading product cannot be found, applied or restored. All are value
// errors, so callers that turn bad set-up input into a message catch them by
// kind; `what()` is the exact message.
#pragma once

#include "core/Errors.hpp"

namespace tav::instruments {

//! Product identity and resolution; also a duplicate registration.
class TradingProductError : public core::ValueError {
public:
    using core::ValueError::ValueError;
};

//! A requested product is not registered, or no default exists for an instrument.
class UnknownTradingProductError : public TradingProductError {
public:
    using TradingProductError::TradingProductError;
};

//! A product cannot trade the selected instrument.
class TradingProductCompatibilityError : public TradingProductError {
public:
    using TradingProductError::TradingProductError;
};

//! A saved product version cannot be reproduced by the installed product.
class TradingProductVersionError : public TradingProductError {
public:
    using TradingProductError::TradingProductError;
};

}  // namespace tav::instruments
