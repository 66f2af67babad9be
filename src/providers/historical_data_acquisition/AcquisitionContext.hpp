// providers/historical_data_acquisition/AcquisitionContext.hpp
//
// The state one pipeline run shares between its stages: the request and the
// collaborators, what the stages resolved and produced, and everything they
// reported. One context per run, owned by the thread that runs it; only the
// cancellation token is touched by other threads.
//
// Also the in-memory acquisition log and the two extension points, validation
// and normalisation, whose defaults accept everything unchanged.
#pragma once

#include <any>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Cancellation.hpp"
#include "providers/data_providers/DataProviderRegistry.hpp"
#include "providers/historical_data_acquisition/AcquisitionRecords.hpp"

namespace tav::instruments {
class SymbolRegistry;
}

namespace tav::providers::acquisition {

//! Keeps entries in memory; nothing is written to a file.
class AcquisitionLogger {
public:
    //! Appends one entry stamped with the current local time.
    void record(AcquisitionStatus stage, std::string provider_id, std::string symbol_id, std::string message,
                storage::MetadataMap metadata = {});
    [[nodiscard]] const std::vector<AcquisitionLogEntry>& entries() const noexcept { return entries_; }

private:
    std::vector<AcquisitionLogEntry> entries_;
};

//! What the validation and normalisation stages look at: the universal
//! dataset when the acquiring stage produced one, else its provider result.
struct AcquiredData {
    const storage::UniversalDataset* universal_dataset = nullptr;
    const std::any* provider_result = nullptr;
};

class AcquisitionValidator {
public:
    virtual ~AcquisitionValidator() = default;
    [[nodiscard]] virtual ValidationSummary validate(const AcquisitionRequest& request,
                                                     const AcquiredData& data) const = 0;
};

class AcquisitionNormalizer {
public:
    virtual ~AcquisitionNormalizer() = default;
    //! Reports; never hands back a new dataset.
    [[nodiscard]] virtual NormalizationSummary normalize(const AcquisitionRequest& request,
                                                         const AcquiredData& data) const = 0;
};

class NoOpAcquisitionValidator final : public AcquisitionValidator {
public:
    [[nodiscard]] ValidationSummary validate(const AcquisitionRequest&, const AcquiredData&) const override {
        return {};
    }
};

class NoOpAcquisitionNormalizer final : public AcquisitionNormalizer {
public:
    [[nodiscard]] NormalizationSummary normalize(const AcquisitionRequest&, const AcquiredData&) const override {
        return {};
    }
};

struct AcquisitionContext {
    AcquisitionContext(AcquisitionRequest request_, const data_providers::DataProviderRegistry& provider_registry_,
                       const instruments::SymbolRegistry* symbol_registry_, const AcquisitionValidator& validator_,
                       const AcquisitionNormalizer& normalizer_, AcquisitionLogger& logger_)
        : request(std::move(request_)),
          provider_registry(provider_registry_),
          symbol_registry(symbol_registry_),
          validator(validator_),
          normalizer(normalizer_),
          logger(logger_) {}

    AcquisitionRequest request;
    const data_providers::DataProviderRegistry& provider_registry;
    //! May be null: then the request's symbol is the provider's.
    const instruments::SymbolRegistry* symbol_registry;
    const AcquisitionValidator& validator;
    const AcquisitionNormalizer& normalizer;
    AcquisitionLogger& logger;
    //! Passed to the provider or adapter unchanged.
    data_providers::ProgressCallback progress_callback;
    const core::CancellationToken* cancellation_token = nullptr;
    bool register_dataset = true;

    AcquisitionStatus status = AcquisitionStatus::PENDING;
    std::shared_ptr<data_providers::IDataProvider> provider;
    std::string provider_id;
    std::string provider_symbol;
    std::any provider_result;
    std::optional<storage::UniversalDataset> universal_dataset;
    ValidationSummary validation;
    NormalizationSummary normalization;
    VAZAIntegrationSummary vaza;
    DatasetRegistrationSummary dataset;
    std::optional<AcquisitionMetrics> metrics;
    std::vector<std::string> warnings;
    std::vector<std::string> errors;
    std::vector<PipelineStageResult> stage_results;
    std::vector<PipelineStageMetrics> stage_metrics;
    storage::MetadataMap output_metadata;

    [[nodiscard]] bool is_cancelled() const noexcept {
        return cancellation_token != nullptr && cancellation_token->is_cancelled();
    }
    //! Logs with the resolved provider id (the request's while none is) and the request's symbol.
    void record(AcquisitionStatus stage, std::string message, storage::MetadataMap metadata = {});
    //! The metrics, first started now when there are none.
    AcquisitionMetrics& metrics_or_started();
    //! The resolved provider id, else the request's.
    [[nodiscard]] const std::string& effective_provider_id() const noexcept {
        return provider_id.empty() ? request.provider_id : provider_id;
    }
};

}  // namespace tav::providers::acquisition
