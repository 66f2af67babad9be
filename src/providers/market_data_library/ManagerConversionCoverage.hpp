// providers/market_data_library/ManagerConversionCoverage.hpp
//
// The conversion-preparation worker's service over the window's historical
// data manager: the entry's conversion interval and the explicit preparation
// of its packs. The manager outlives every worker given this service.
#pragma once

#include "providers/market_data_library/ForexConversionCoverageService.hpp"

namespace tav::providers {

class HistoricalDataManager;

class ManagerConversionCoverage final : public ForexConversionCoverageService {
public:
    explicit ManagerConversionCoverage(HistoricalDataManager& manager) : manager_(manager) {}

    [[nodiscard]] std::optional<ConversionCoverageRange> conversion_coverage_range(
        const HistoricalDatasetMetadata& dataset) const override;
    //! core::ValueError "Historical conversion preparation is not configured."
    //! when the manager has no preparer.
    instruments::FxcpPreparationResult prepare_forex_conversion_coverage(
        const ForexConversionCoverageRequest& request) override;

private:
    HistoricalDataManager& manager_;
};

}  // namespace tav::providers
