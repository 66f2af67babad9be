// instruments/ConversionContextError.hpp
//
// The errors that stop a session from being set up for account-currency
// conversion. The shell catches the family at simulation start and at
// session restore and shows its own recovery text; `what()` says what failed.
#pragma once

#include <string>
#include <string_view>

#include "core/Errors.hpp"

namespace tav::instruments {

class ConversionContextError : public core::RuntimeError {
public:
    using core::RuntimeError::RuntimeError;
};

//! The currency graph has no route between the two currencies.
class ConversionRouteUnavailable : public ConversionContextError {
public:
    //! Validates both codes (ConversionContextError on a bad one).
    ConversionRouteUnavailable(std::string_view source_currency, std::string_view target_currency);

    [[nodiscard]] const std::string& source_currency() const noexcept { return source_currency_; }
    [[nodiscard]] const std::string& target_currency() const noexcept { return target_currency_; }

private:
    ConversionRouteUnavailable(std::string source, std::string target, int);

    std::string source_currency_;
    std::string target_currency_;
};

//! Stored conversion data is missing, changed or insufficient, or a saved
//! manifest is not acceptable.
class ConversionCoverageUnavailable : public ConversionContextError {
public:
    using ConversionContextError::ConversionContextError;
};

}  // namespace tav::instruments
