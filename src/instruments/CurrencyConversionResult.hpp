// instruments/CurrencyConversionResult.hpp
//
// One answered conversion: amount in target = amount in source x rate, with
// the pair (or route) that priced it, where and when it was observed.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/Decimal.hpp"
#include "core/UtcTime.hpp"
#include "instruments/forex_conversion.hpp"

namespace tav::instruments {

class CurrencyConversionResult {
public:
    //! Validates both codes and the rate (CurrencyConversionError).
    CurrencyConversionResult(std::string_view source_currency, std::string_view target_currency,
                             const RateValue& rate, std::string conversion_pair_used, std::string orientation,
                             std::optional<core::UtcTimeNs> source_timestamp, std::string dataset_path = {});

    [[nodiscard]] const std::string& source_currency() const noexcept { return source_currency_; }
    [[nodiscard]] const std::string& target_currency() const noexcept { return target_currency_; }
    [[nodiscard]] const core::Decimal& rate() const noexcept { return rate_; }
    //! Empty for identity; the pair; for a route "PAIR:orientation|...".
    [[nodiscard]] const std::string& conversion_pair_used() const noexcept { return conversion_pair_used_; }
    //! "identity", "direct", "inverse" or "triangulated".
    [[nodiscard]] const std::string& orientation() const noexcept { return orientation_; }
    [[nodiscard]] const std::optional<core::UtcTimeNs>& source_timestamp() const noexcept { return source_timestamp_; }
    [[nodiscard]] const std::string& dataset_path() const noexcept { return dataset_path_; }

    bool operator==(const CurrencyConversionResult&) const = default;

private:
    std::string source_currency_;
    std::string target_currency_;
    core::Decimal rate_;
    std::string conversion_pair_used_;
    std::string orientation_;
    std::optional<core::UtcTimeNs> source_timestamp_;
    std::string dataset_path_;
};

}  // namespace tav::instruments
