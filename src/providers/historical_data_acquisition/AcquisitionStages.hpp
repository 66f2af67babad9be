// providers/historical_data_acquisition/AcquisitionStages.hpp
//
// The seven default stages of an acquisition and the steps they share with
// other pipelines (the import session runs validation, normalisation, VAZA
// integration and registration after its own adapter stage; those read the
// context's universal dataset first and its provider result second).
//
// Each stage times itself into its field of the context's metrics.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "providers/historical_data_acquisition/AcquisitionPipeline.hpp"

namespace tav::providers::acquisition {

//! A stage with a fixed id, name and status.
class NamedAcquisitionStage : public AcquisitionPipelineStage {
public:
    NamedAcquisitionStage(std::string stage_id, std::string stage_name, AcquisitionStatus status)
        : stage_id_(std::move(stage_id)), stage_name_(std::move(stage_name)), status_(status) {}

    [[nodiscard]] std::string stage_id() const override { return stage_id_; }
    [[nodiscard]] std::string stage_name() const override { return stage_name_; }
    [[nodiscard]] AcquisitionStatus status() const override { return status_; }

private:
    std::string stage_id_;
    std::string stage_name_;
    AcquisitionStatus status_;
};

//! Looks the request's provider up; the registry's "Unsupported data provider: " failure propagates.
class ProviderResolutionStage final : public NamedAcquisitionStage {
public:
    ProviderResolutionStage()
        : NamedAcquisitionStage("provider_resolution", "Provider Resolution", AcquisitionStatus::RESOLVING_PROVIDER) {}
    PipelineStageResult execute(AcquisitionContext& context) override;
};

class SymbolResolutionStage final : public NamedAcquisitionStage {
public:
    SymbolResolutionStage()
        : NamedAcquisitionStage("symbol_resolution", "Symbol Resolution", AcquisitionStatus::RESOLVING_SYMBOL) {}
    PipelineStageResult execute(AcquisitionContext& context) override;
};

//! Downloads through the resolved provider and records "authoritative_status",
//! "acquisition_metrics" and "missing_ranges" in the output metadata.
class ProviderAcquisitionStage final : public NamedAcquisitionStage {
public:
    ProviderAcquisitionStage()
        : NamedAcquisitionStage("provider_acquisition", "Provider Acquisition", AcquisitionStatus::ACQUIRING) {}
    PipelineStageResult execute(AcquisitionContext& context) override;
};

class ValidationStage final : public NamedAcquisitionStage {
public:
    ValidationStage() : NamedAcquisitionStage("validation", "Validation", AcquisitionStatus::VALIDATING) {}
    PipelineStageResult execute(AcquisitionContext& context) override;
};

class NormalizationStage final : public NamedAcquisitionStage {
public:
    NormalizationStage() : NamedAcquisitionStage("normalization", "Normalization", AcquisitionStatus::NORMALIZING) {}
    PipelineStageResult execute(AcquisitionContext& context) override;
};

//! Stores a universal dataset (ticks as VAZA, candles through the repository),
//! else records the files the provider reported.
class VAZAIntegrationStage final : public NamedAcquisitionStage {
public:
    VAZAIntegrationStage()
        : NamedAcquisitionStage("vaza_integration", "VAZA Integration", AcquisitionStatus::GENERATING_VAZA) {}
    PipelineStageResult execute(AcquisitionContext& context) override;
};

//! Writes the stored file's metadata through the repository; skipped when the
//! context's `register_dataset` is off.
class DatasetRegistrationStage final : public NamedAcquisitionStage {
public:
    DatasetRegistrationStage()
        : NamedAcquisitionStage("dataset_registration", "Dataset Registration",
                                AcquisitionStatus::REGISTERING_DATASET) {}
    PipelineStageResult execute(AcquisitionContext& context) override;
};

//! A non-empty option "provider_symbol"; else the provider symbol of the first
//! mapping of the registered canonical symbol whose provider matches the
//! resolved provider (lookup-key form); else the request's symbol.
[[nodiscard]] std::string resolve_provider_symbol(const AcquisitionContext& context);

//! The request's tick folder (the repository's; "Tick" under the current
//! folder without one) / "{symbol}_{start date}_{end date}_ticks.vaza". The
//! symbol is made a safe file name first, so no symbol leaves the folder.
[[nodiscard]] std::filesystem::path default_tick_vaza_path(const AcquisitionRequest& request);

//! What storing produced: the file answering the request and every output by kind.
struct StoredOutput {
    std::optional<std::filesystem::path> selected_path;
    data_providers::ProviderOutputPaths paths;
    //! As VAZAIntegrationSummary::recorded_on_publication.
    bool recorded_on_publication = false;
};

//! Stores the context's universal dataset by its record type: ticks as a
//! published VAZA container, candles through the repository's candle
//! publication, anything else not at all. Failures propagate.
StoredOutput write_universal_dataset_output(const AcquisitionContext& context);

//! Registers the stored file, or reports that nothing was registered without one.
DatasetRegistrationSummary register_dataset(const AcquisitionContext& context);

}  // namespace tav::providers::acquisition
