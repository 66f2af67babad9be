// providers/historical_data_acquisition/AcquisitionRecords.hpp
//
// The vocabulary and value records of one acquisition: what is asked for
// (AcquisitionRequest), how long each step took (AcquisitionMetrics), what the
// validation, normalisation, storing and registration stages found, what each
// stage of a run reported, and the provider-neutral outcome of the whole run
// (AcquisitionResult). All are plain values, copied into the result.
#pragma once

#include <any>
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/EnumText.hpp"
#include "providers/data_providers/DownloadProviderRecords.hpp"
#include "storage/MetadataMap.hpp"
#include "storage/RecordTimestamp.hpp"
#include "storage/UniversalDataset.hpp"

namespace tav::storage {
class DataRepository;
}

namespace tav::providers::acquisition {

enum class AcquisitionDataType { TICK, CANDLE };

//! "pending" before a run; the next seven while the stage of that name runs;
//! the last four are final.
enum class AcquisitionStatus {
    PENDING,
    RESOLVING_PROVIDER,
    RESOLVING_SYMBOL,
    ACQUIRING,
    VALIDATING,
    NORMALIZING,
    GENERATING_VAZA,
    REGISTERING_DATASET,
    COMPLETED,
    PARTIAL,
    CANCELLED,
    FAILED,
};

enum class PipelineStageOutcome { COMPLETED, SKIPPED, FAILED, CANCELLED };

}  // namespace tav::providers::acquisition

namespace tav::core {

template <>
struct EnumText<providers::acquisition::AcquisitionDataType> {
    using E = providers::acquisition::AcquisitionDataType;
    static constexpr std::string_view TYPE_NAME = "AcquisitionDataType";
    static constexpr std::array<std::pair<E, std::string_view>, 2> VALUES{{
        {E::TICK, "tick"},
        {E::CANDLE, "candle"},
    }};
};

template <>
struct EnumText<providers::acquisition::AcquisitionStatus> {
    using E = providers::acquisition::AcquisitionStatus;
    static constexpr std::string_view TYPE_NAME = "AcquisitionStatus";
    static constexpr std::array<std::pair<E, std::string_view>, 12> VALUES{{
        {E::PENDING, "pending"},
        {E::RESOLVING_PROVIDER, "resolving_provider"},
        {E::RESOLVING_SYMBOL, "resolving_symbol"},
        {E::ACQUIRING, "acquiring"},
        {E::VALIDATING, "validating"},
        {E::NORMALIZING, "normalizing"},
        {E::GENERATING_VAZA, "generating_vaza"},
        {E::REGISTERING_DATASET, "registering_dataset"},
        {E::COMPLETED, "completed"},
        {E::PARTIAL, "partial"},
        {E::CANCELLED, "cancelled"},
        {E::FAILED, "failed"},
    }};
};

template <>
struct EnumText<providers::acquisition::PipelineStageOutcome> {
    using E = providers::acquisition::PipelineStageOutcome;
    static constexpr std::string_view TYPE_NAME = "PipelineStageOutcome";
    static constexpr std::array<std::pair<E, std::string_view>, 4> VALUES{{
        {E::COMPLETED, "completed"},
        {E::SKIPPED, "skipped"},
        {E::FAILED, "failed"},
        {E::CANCELLED, "cancelled"},
    }};
};

}  // namespace tav::core

namespace tav::providers::acquisition {

using AcquisitionDataTypeValue = core::EnumOrText<AcquisitionDataType>;

struct AcquisitionRequest {
    //! Where outputs are stored and registered; the caller keeps it alive.
    storage::DataRepository* repository = nullptr;
    storage::MarketIdValue market_id;
    storage::ExchangeIdValue exchange_id;
    //! The canonical symbol.
    std::string symbol_id;
    //! A first-generation provider id or name.
    std::string provider_id;
    storage::RecordTimestamp start_datetime = storage::RecordTimestamp::aware(core::UtcTime{});
    storage::RecordTimestamp end_datetime = storage::RecordTimestamp::aware(core::UtcTime{});
    std::string timeframe = "M1";
    AcquisitionDataTypeValue data_type = AcquisitionDataType::TICK;
    //! An explicit output file; absent lets the storing stage choose.
    std::optional<std::filesystem::path> destination;
    //! Free options; "provider_symbol" overrides the provider's symbol.
    storage::MetadataMap options;
};

struct AcquisitionMetrics {
    storage::RecordTimestamp started_at = storage::RecordTimestamp::aware(core::UtcTime{});
    std::optional<storage::RecordTimestamp> completed_at;
    double provider_resolution_seconds = 0.0;
    double symbol_resolution_seconds = 0.0;
    double acquisition_seconds = 0.0;
    double validation_seconds = 0.0;
    double normalization_seconds = 0.0;
    double vaza_generation_seconds = 0.0;
    double dataset_registration_seconds = 0.0;
    std::int64_t rows = 0;
    std::int64_t ticks = 0;
    std::int64_t files = 0;
    std::int64_t bytes_written = 0;
    std::optional<double> compression_ratio;
};

struct ValidationSummary {
    bool valid = true;
    std::vector<std::string> warnings;
    std::vector<std::string> errors;
    storage::MetadataMap metadata;
};

struct NormalizationSummary {
    bool normalized = true;
    std::vector<std::string> warnings;
    std::vector<std::string> errors;
    storage::MetadataMap metadata;
};

struct VAZAIntegrationSummary {
    std::optional<std::filesystem::path> selected_path;
    //! Kind ("ticks", "candles", and whatever the provider reports) -> file.
    data_providers::ProviderOutputPaths paths;
    storage::MetadataMap metadata;
    //! The repository's candle publication recorded the file's metadata
    //! (the range, count and coverage segments of every row the file now
    //! holds, not only of those this run added).
    bool recorded_on_publication = false;
};

struct DatasetRegistrationSummary {
    bool registered = false;
    std::optional<std::filesystem::path> dataset_path;
    storage::MetadataMap metadata;
};

struct PipelineStageResult {
    std::string stage_id;
    std::string stage_name;
    AcquisitionStatus status = AcquisitionStatus::PENDING;
    PipelineStageOutcome outcome = PipelineStageOutcome::COMPLETED;
    std::vector<std::string> warnings;
    std::vector<std::string> errors;
    std::int64_t items_processed = 0;
    storage::MetadataMap metadata;

    [[nodiscard]] bool should_stop() const noexcept {
        return outcome == PipelineStageOutcome::FAILED || outcome == PipelineStageOutcome::CANCELLED;
    }
};

struct PipelineStageMetrics {
    std::string stage_id;
    std::string stage_name;
    double execution_seconds = 0.0;
    PipelineStageOutcome outcome = PipelineStageOutcome::COMPLETED;
    bool success = false;
    bool failure = false;
    bool skipped = false;
    std::int64_t items_processed = 0;
    std::int64_t warning_count = 0;
    std::int64_t error_count = 0;
};

struct AcquisitionLogEntry {
    //! Local wall-clock time.
    storage::RecordTimestamp timestamp = storage::RecordTimestamp::aware(core::UtcTime{});
    AcquisitionStatus stage = AcquisitionStatus::PENDING;
    std::string provider_id;
    std::string symbol_id;
    std::string message;
    storage::MetadataMap metadata;
};

//! The outcome of one run. Besides the facts the stages wrote into
//! `output_metadata`, the run's stage results and metrics and the universal
//! dataset it handled are kept in their own fields.
struct AcquisitionResult {
    AcquisitionStatus status = AcquisitionStatus::PENDING;
    AcquisitionRequest request;
    std::string provider_id;
    std::string symbol_id;
    std::string provider_symbol;
    //! True exactly for "completed" and "partial".
    bool success = false;
    std::vector<std::string> warnings;
    std::vector<std::string> errors;
    //! "files", "bytes_written", "stage_count".
    storage::MetadataMap statistics;
    DatasetRegistrationSummary dataset;
    VAZAIntegrationSummary vaza;
    ValidationSummary validation;
    NormalizationSummary normalization;
    std::optional<AcquisitionMetrics> metrics;
    storage::MetadataMap output_metadata;
    std::vector<PipelineStageResult> stage_results;
    std::vector<PipelineStageMetrics> stage_metrics;
    std::optional<storage::UniversalDataset> universal_dataset;
    //! Whatever the acquiring stage produced (a DownloadProviderResult from a provider).
    std::any provider_result;
};

}  // namespace tav::providers::acquisition
