// instruments/HistoricalRateObservation.hpp
//
// One known price of a pair at a time, as a rate source hands it out.
#pragma once

#include <string>
#include <string_view>

#include "core/Decimal.hpp"
#include "core/UtcTime.hpp"
#include "instruments/forex_conversion.hpp"

namespace tav::instruments {

class HistoricalRateObservation {
public:
    //! Normalises the pair and validates the rate (CurrencyConversionError).
    HistoricalRateObservation(std::string_view pair, const RateValue& rate, core::UtcTimeNs timestamp,
                              std::string dataset_path = {}, std::string dataset_type = {});

    [[nodiscard]] const std::string& pair() const noexcept { return pair_; }
    [[nodiscard]] const core::Decimal& rate() const noexcept { return rate_; }
    [[nodiscard]] core::UtcTimeNs timestamp() const noexcept { return timestamp_; }
    //! The absolute path of the file it came from, or "active-replay".
    [[nodiscard]] const std::string& dataset_path() const noexcept { return dataset_path_; }
    //! "tick", "candle", "fxcp", "active", or a dataset's own type.
    [[nodiscard]] const std::string& dataset_type() const noexcept { return dataset_type_; }

    bool operator==(const HistoricalRateObservation&) const = default;

private:
    std::string pair_;
    core::Decimal rate_;
    core::UtcTimeNs timestamp_;
    std::string dataset_path_;
    std::string dataset_type_;
};

//! True when `a` is the better of two observations of one pair: the later
//! time, then a tick before any other type, then the greater path text.
[[nodiscard]] bool observation_preferred(const HistoricalRateObservation& a, const HistoricalRateObservation& b);

}  // namespace tav::instruments
