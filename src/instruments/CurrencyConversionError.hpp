// instruments/CurrencyConversionError.hpp
//
// Why an amount could not be converted into the account currency. Both are
// value errors: the trade engine turns them into a rejected operation whose
// reason is `what()`, so the message is the user's only guide to the fix.
#pragma once

#include <string>
#include <string_view>

#include "core/Errors.hpp"
#include "core/UtcTime.hpp"

namespace tav::instruments {

//! A conversion that cannot be answered, or whose inputs are invalid.
class CurrencyConversionError : public core::ValueError {
public:
    using core::ValueError::ValueError;
};

//! No observation exists to convert with. The message tells the user which
//! pair to download and for which time.
class CurrencyConversionUnavailable : public CurrencyConversionError {
public:
    static constexpr std::string_view DEFAULT_REASON = "missing_dataset";

    //! Validates both codes (CurrencyConversionError on a bad one) and
    //! normalises the symbol; an empty reason becomes "missing_dataset".
    CurrencyConversionUnavailable(std::string_view source_currency, std::string_view target_currency,
                                  core::UtcTimeNs replay_timestamp, std::string_view instrument_symbol = {},
                                  std::string_view reason = DEFAULT_REASON);

    [[nodiscard]] const std::string& source_currency() const noexcept { return source_currency_; }
    [[nodiscard]] const std::string& target_currency() const noexcept { return target_currency_; }
    [[nodiscard]] core::UtcTimeNs replay_timestamp() const noexcept { return replay_timestamp_; }
    [[nodiscard]] const std::string& instrument_symbol() const noexcept { return instrument_symbol_; }
    [[nodiscard]] const std::string& reason() const noexcept { return reason_; }

private:
    struct Fields {
        std::string source_currency;
        std::string target_currency;
        std::string instrument_symbol;
    };
    CurrencyConversionUnavailable(Fields fields, core::UtcTimeNs replay_timestamp, std::string_view reason);

    std::string source_currency_;
    std::string target_currency_;
    core::UtcTimeNs replay_timestamp_;
    std::string instrument_symbol_;
    std::string reason_;
};

}  // namespace tav::instruments
