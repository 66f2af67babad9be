// providers/market_data_library/ForexConversionPreparationText.hpp
//
// The boxes of the Repair tab's forex conversion preparation without
// widgets: why a dataset cannot be prepared, the busy text while the worker
// runs, and the outcome boxes of a finished or failed preparation. Errors of
// the preparation and the worker's failure text pass the provider sanitiser.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "instruments/FxcpPreparationResult.hpp"
#include "providers/historical_data_manager/HistoricalDatasetRecords.hpp"

namespace tav::providers {

inline constexpr std::string_view PREPARE_FOREX_CONVERSION_TITLE = "Prepare Forex Conversion";
inline constexpr std::string_view SELECT_CONVERSION_ISSUE = "Select a conversion issue inside Repair first.";
inline constexpr std::string_view FOREX_CONVERSION_NOT_READY_TITLE = "Forex Conversion Not Ready";

//! The information text that refuses a preparation (not a forex pair, no
//! coverage range); nothing when the dataset may be prepared.
[[nodiscard]] std::optional<std::string> conversion_preparation_refusal(const HistoricalDatasetMetadata& dataset);

//! The busy dialog's text while the preparation runs.
[[nodiscard]] std::string conversion_preparation_busy_text(const HistoricalDatasetMetadata& dataset,
                                                           std::string_view account_currency);

//! The required conversion of a result in one line: the first route, else the
//! required pairs, else "Identity (no auxiliary source)".
[[nodiscard]] std::string conversion_route_text(const instruments::FxcpPreparationResult& result);

struct ConversionPreparationOutcome {
    bool ready = false;
    std::string title;
    std::string text;
};

//! "Forex Conversion Ready" for a trade-ready result, else "Forex Conversion Incomplete".
[[nodiscard]] ConversionPreparationOutcome conversion_preparation_outcome(
    const HistoricalDatasetMetadata& dataset, std::string_view account_currency,
    const instruments::FxcpPreparationResult& result);

//! The "Forex Conversion Not Ready" warning for a worker that failed with `message`.
[[nodiscard]] std::string conversion_preparation_failure_text(std::string_view message);

}  // namespace tav::providers
