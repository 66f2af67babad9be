// providers/market_data_library/ManagerConversionCoverage.cpp
#include "providers/market_data_library/ManagerConversionCoverage.hpp"

#include "providers/historical_data_manager/HistoricalDataManager.hpp"

namespace tav::providers {

std::optional<ConversionCoverageRange> ManagerConversionCoverage::conversion_coverage_range(
    const HistoricalDatasetMetadata& dataset) const {
    const std::optional<TimeRange> range = manager_.conversion_coverage_range(dataset);
    if (!range) {
        return std::nullopt;
    }
    return ConversionCoverageRange{range->first, range->second};
}

instruments::FxcpPreparationResult ManagerConversionCoverage::prepare_forex_conversion_coverage(
    const ForexConversionCoverageRequest& request) {
    return manager_.prepare_forex_conversion_coverage(request.symbol, request.start_datetime, request.end_datetime,
                                                      request.account_currencies, request.dataset_key,
                                                      request.primary_provider_id);
}

}  // namespace tav::providers
