// providers/market_data_library/ForexConversionCoverageService.hpp
//
// What the conversion-preparation worker needs of the historical data
// manager: the interval a catalogue entry's conversion coverage must span,
// and the explicit preparation of conversion packs over an interval.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "instruments/FxcpPreparationResult.hpp"
#include "providers/historical_data_manager/HistoricalDatasetRecords.hpp"

namespace tav::providers {

struct ConversionCoverageRange {
    storage::RecordTimestamp start;
    storage::RecordTimestamp end;
};

struct ForexConversionCoverageRequest {
    std::string symbol;
    storage::RecordTimestamp start_datetime;
    storage::RecordTimestamp end_datetime;
    //! Trimmed, upper-cased.
    std::vector<std::string> account_currencies;
    //! The readiness record is stored under it when not empty.
    std::string dataset_key;
    std::string primary_provider_id;
};

class ForexConversionCoverageService {
public:
    virtual ~ForexConversionCoverageService() = default;
    //! Nothing for an entry without usable bounds.
    [[nodiscard]] virtual std::optional<ConversionCoverageRange> conversion_coverage_range(
        const HistoricalDatasetMetadata& dataset) const = 0;
    virtual instruments::FxcpPreparationResult prepare_forex_conversion_coverage(
        const ForexConversionCoverageRequest& request) = 0;
};

}  // namespace tav::providers
