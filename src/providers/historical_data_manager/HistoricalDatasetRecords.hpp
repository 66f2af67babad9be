// providers/historical_data_manager/HistoricalDatasetRecords.hpp
//
// The records the historical data manager keeps and exchanges with the
// manager window and its workers: catalogue entries with their coverage,
// queries, verification plans and results, repair issues and plans, and the
// download and import history records. Plain values; an update is a modified copy.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/EnumText.hpp"
#include "providers/imports/ImportRecords.hpp"
#include "providers/provider_sdk/HistoricalDataPlan.hpp"
#include "storage/MarketDatasetInfo.hpp"
#include "storage/MetadataMap.hpp"
#include "storage/RecordSchema.hpp"
#include "storage/RecordTimestamp.hpp"

namespace tav::providers {

enum class DatasetStatus { AVAILABLE, MISSING, WARNING, CORRUPT, UNKNOWN };
enum class CoverageHealth { COMPLETE, PARTIAL, MISSING, UNKNOWN };
enum class VerificationCheck { INTEGRITY, COVERAGE, VAZA, METADATA, HASH, VERSION };
enum class VerificationStatus { PASSED, NOTICE, WARNING, FAILED, NOT_RUN };
enum class DownloadLifecycleStatus { PLANNED, QUEUED, RUNNING, PAUSED, CANCELLED, COMPLETED, PARTIAL, FAILED };

}  // namespace tav::providers

namespace tav::core {

template <>
struct EnumText<providers::DatasetStatus> {
    using E = providers::DatasetStatus;
    static constexpr std::string_view TYPE_NAME = "DatasetStatus";
    static constexpr std::array<std::pair<E, std::string_view>, 5> VALUES{{
        {E::AVAILABLE, "available"},
        {E::MISSING, "missing"},
        {E::WARNING, "warning"},
        {E::CORRUPT, "corrupt"},
        {E::UNKNOWN, "unknown"},
    }};
};

template <>
struct EnumText<providers::CoverageHealth> {
    using E = providers::CoverageHealth;
    static constexpr std::string_view TYPE_NAME = "CoverageHealth";
    static constexpr std::array<std::pair<E, std::string_view>, 4> VALUES{{
        {E::COMPLETE, "complete"},
        {E::PARTIAL, "partial"},
        {E::MISSING, "missing"},
        {E::UNKNOWN, "unknown"},
    }};
};

template <>
struct EnumText<providers::VerificationCheck> {
    using E = providers::VerificationCheck;
    static constexpr std::string_view TYPE_NAME = "VerificationCheck";
    static constexpr std::array<std::pair<E, std::string_view>, 6> VALUES{{
        {E::INTEGRITY, "integrity"},
        {E::COVERAGE, "coverage"},
        {E::VAZA, "vaza"},
        {E::METADATA, "metadata"},
        {E::HASH, "hash"},
        {E::VERSION, "version"},
    }};
};

template <>
struct EnumText<providers::VerificationStatus> {
    using E = providers::VerificationStatus;
    static constexpr std::string_view TYPE_NAME = "VerificationStatus";
    static constexpr std::array<std::pair<E, std::string_view>, 5> VALUES{{
        {E::PASSED, "passed"},
        {E::NOTICE, "notice"},
        {E::WARNING, "warning"},
        {E::FAILED, "failed"},
        {E::NOT_RUN, "not_run"},
    }};
};

template <>
struct EnumText<providers::DownloadLifecycleStatus> {
    using E = providers::DownloadLifecycleStatus;
    static constexpr std::string_view TYPE_NAME = "DownloadLifecycleStatus";
    static constexpr std::array<std::pair<E, std::string_view>, 8> VALUES{{
        {E::PLANNED, "planned"},
        {E::QUEUED, "queued"},
        {E::RUNNING, "running"},
        {E::PAUSED, "paused"},
        {E::CANCELLED, "cancelled"},
        {E::COMPLETED, "completed"},
        {E::PARTIAL, "partial"},
        {E::FAILED, "failed"},
    }};
};

}  // namespace tav::core

namespace tav::providers {

using DatasetStatusValue = core::EnumOrText<DatasetStatus>;
using CoverageHealthValue = core::EnumOrText<CoverageHealth>;
using TimeRange = std::pair<storage::RecordTimestamp, storage::RecordTimestamp>;

struct DatasetCoverageSummary {
    std::optional<storage::RecordTimestamp> start_datetime;
    std::optional<storage::RecordTimestamp> end_datetime;
    std::vector<TimeRange> missing_ranges;
    std::int64_t missing_days = 0;
    std::int64_t missing_sessions = 0;
    std::vector<std::string> available_timeframes;
    std::vector<storage::RecordTypeValue> available_data_types;
    std::optional<double> coverage_percentage;
    CoverageHealth health = CoverageHealth::UNKNOWN;
    storage::MetadataMap metadata;

    bool operator==(const DatasetCoverageSummary&) const = default;
};

//! One catalogue entry.
struct HistoricalDatasetMetadata {
    std::string dataset_id;
    std::string dataset_name;
    std::string provider_id;
    std::string market_id;
    std::string exchange_id;
    std::string symbol_id;
    std::string timeframe;
    storage::RecordTypeValue data_type;
    std::optional<std::filesystem::path> storage_location;
    DatasetCoverageSummary coverage;
    std::optional<storage::RecordTimestamp> created_at;
    std::optional<storage::RecordTimestamp> last_updated_at;
    std::string dataset_version = "1";
    std::int64_t dataset_size_bytes = 0;
    //! The tick container's format version.
    std::optional<std::int64_t> vaza_version;
    DatasetStatus status = DatasetStatus::UNKNOWN;
    storage::MetadataMap metadata;
    //! The repository's own description of the dataset, kept for the window.
    std::optional<storage::MarketDatasetInfo> repository_dataset;
};

struct DatasetStatistics {
    std::int64_t dataset_count = 0;
    std::int64_t record_count = 0;
    std::int64_t tick_count = 0;
    std::int64_t candle_count = 0;
    std::int64_t dataset_size_bytes = 0;
    std::optional<double> compression_ratio;
    std::vector<std::string> download_history;
    std::optional<storage::RecordTimestamp> last_verification_at;
    std::optional<double> average_daily_records;
    storage::MetadataMap metadata;
};

//! Empty texts and absent values do not filter.
struct DatasetQuery {
    std::string symbol_id;
    std::string market_id;
    std::string exchange_id;
    std::string provider_id;
    std::optional<storage::RecordTypeValue> data_type;
    std::string timeframe;
    std::optional<DatasetStatusValue> status;
    std::optional<CoverageHealthValue> coverage_health;
};

struct VerificationPlan {
    std::string dataset_id;
    std::vector<VerificationCheck> checks;
    bool requires_file_access = true;
    storage::MetadataMap metadata;
};

struct VerificationResult {
    std::string dataset_id;
    VerificationStatus status = VerificationStatus::NOT_RUN;
    std::map<VerificationCheck, VerificationStatus> checks;
    std::vector<std::string> warnings;
    std::vector<std::string> errors;
    std::vector<std::string> notices;
    //! Lower-case hexadecimal; empty when not computed.
    std::string hash_sha256;
    std::optional<storage::RecordTimestamp> verified_at;
    storage::MetadataMap metadata;
};

struct RepairPlan {
    std::string dataset_id;
    std::optional<TimeRange> requested_range;
    std::vector<TimeRange> missing_ranges;
    std::vector<HistoricalDataPlan> download_plans;
    bool merge_required = false;
    bool executable = false;
    std::vector<std::string> warnings;
    storage::MetadataMap metadata;
};

//! One actionable problem found without reading dataset payloads.
struct RepairIssue {
    std::string issue_id;
    std::string dataset_id;
    std::string dataset_name;
    std::string issue_type;
    std::string issue_label;
    std::string action;
    std::optional<TimeRange> required_range;
    std::vector<TimeRange> missing_ranges;
    bool repairable = true;
    std::string status = "Action required";
    std::string account_currency;
    std::vector<std::string> required_pairs;
    std::vector<core::Json> conversion_routes;
    std::vector<core::Json> conversion_missing;
    std::vector<std::string> diagnostics;
    storage::MetadataMap metadata;
};

struct DownloadRequestRecord {
    std::string request_id;
    HistoricalDataPlan plan;
    DownloadLifecycleStatus status = DownloadLifecycleStatus::PLANNED;
    //! Zone-aware (UTC).
    storage::RecordTimestamp created_at = storage::RecordTimestamp::aware(core::UtcTime{});
    storage::MetadataMap metadata;
    //! Tells this planned download apart from an equal one planned again.
    std::uint64_t serial = 0;

    [[nodiscard]] const storage::HistoricalDataRequest& request() const noexcept { return plan.request; }
};

//! One import run that returned a result: successful, failed or cancelled.
struct ImportRequestRecord {
    std::string request_id;
    imports::ImportSource source;
    imports::ImportOptions options;
    std::optional<imports::ImportResult> result;
    //! Zone-aware (UTC).
    storage::RecordTimestamp created_at = storage::RecordTimestamp::aware(core::UtcTime{});
    storage::MetadataMap metadata;
};

}  // namespace tav::providers
