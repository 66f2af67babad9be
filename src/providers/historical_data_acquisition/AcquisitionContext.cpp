// providers/historical_data_acquisition/AcquisitionContext.cpp
#include "providers/historical_data_acquisition/AcquisitionContext.hpp"

#include "providers/provider_sdk/RecordTimeText.hpp"

namespace tav::providers::acquisition {

void AcquisitionLogger::record(AcquisitionStatus stage, std::string provider_id, std::string symbol_id,
                               std::string message, storage::MetadataMap metadata) {
    entries_.push_back(AcquisitionLogEntry{local_time_now(), stage, std::move(provider_id), std::move(symbol_id),
                                           std::move(message), std::move(metadata)});
}

void AcquisitionContext::record(AcquisitionStatus stage, std::string message, storage::MetadataMap metadata) {
    logger.record(stage, effective_provider_id(), request.symbol_id, std::move(message), std::move(metadata));
}

AcquisitionMetrics& AcquisitionContext::metrics_or_started() {
    if (!metrics) {
        metrics = AcquisitionMetrics{};
        metrics->started_at = local_time_now();
    }
    return *metrics;
}

}  // namespace tav::providers::acquisition
