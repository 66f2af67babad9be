// providers/provider_sdk/HistoricalDataPlan.hpp
//
// Planned work that has not run: the provider-safe windows of a request with
// their estimates, checkpoints, scheduling hints and planning diagnostics.
// Value records compared field by field and never checked when built;
// date-times keep whether they carry a zone.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "providers/provider_sdk/ProviderDiagnostics.hpp"
#include "providers/provider_sdk/ProviderEnums.hpp"
#include "storage/HistoricalDataRequest.hpp"
#include "storage/MetadataMap.hpp"
#include "storage/RecordTimestamp.hpp"

namespace tav::providers {

using storage::HistoricalDataRequest;

//! One provider-safe slice of a request.
struct HistoricalDataPlanWindow {
    storage::RecordTimestamp start_datetime;
    storage::RecordTimestamp end_datetime;
    //! Shown in progress and messages.
    std::string window_id{};
    std::optional<std::int64_t> expected_records{};
    std::optional<std::int64_t> expected_bytes{};
    //! Weight of the window's request against the provider's daily quota.
    std::int64_t request_weight = 1;
    std::string checkpoint_id{};
    //! Position in the plan, from 1 for planned windows.
    std::int64_t sequence = 0;
    std::string parallel_group{};
    storage::MetadataMap metadata{};

    bool operator==(const HistoricalDataPlanWindow&) const = default;
};

//! Scheduling hints; the runtime runs windows one after another whatever they say.
struct ProviderExecutionHints {
    PlanPriorityValue priority = PlanPriority::NORMAL;
    ExecutionOrderingValue ordering = ExecutionOrdering::SEQUENTIAL;
    bool parallel_eligible = false;
    std::int64_t max_parallel_requests = 1;
    bool sequential_required = true;
    std::vector<std::string> dependencies{};
    //! Provider limits copied from its metadata.
    storage::MetadataMap provider_constraints{};
    storage::MetadataMap metadata{};

    bool operator==(const ProviderExecutionHints&) const = default;
};

struct PlanningEstimate {
    std::optional<double> estimated_duration_seconds{};
    std::int64_t expected_requests = 0;
    std::optional<std::int64_t> expected_records{};
    std::optional<std::int64_t> expected_bytes{};
    std::optional<std::int64_t> expected_vaza_bytes{};
    std::optional<std::int64_t> expected_universal_dataset_bytes{};
    std::optional<std::int64_t> estimated_quota_cost{};
    std::optional<std::int64_t> estimated_credit_cost{};
    std::int64_t retry_budget = 0;
    //! How reliable the estimate is, 0 to 1.
    double confidence = 0.5;
    storage::MetadataMap metadata{};

    bool operator==(const PlanningEstimate&) const = default;
};

struct ResumableCheckpoint {
    //! Matches a window's `checkpoint_id`.
    std::string checkpoint_id{};
    CheckpointResumeModeValue resume_mode{};
    std::string window_id{};
    std::optional<std::int64_t> page_number{};
    std::string cursor{};
    std::optional<storage::RecordTimestamp> resume_timestamp{};
    bool completed = false;
    storage::MetadataMap metadata{};

    bool operator==(const ResumableCheckpoint&) const = default;
};

struct PlanningDiagnostic {
    PlanningDiagnosticCodeValue code{};
    //! One user-readable sentence.
    std::string message{};
    DiagnosticSeverityValue severity = DiagnosticSeverity::INFO;
    storage::MetadataMap metadata{};

    bool operator==(const PlanningDiagnostic&) const = default;
};

struct PlanningDiagnostics {
    std::vector<PlanningDiagnostic> diagnostics{};
    //! The planner's figures.
    storage::MetadataMap statistics{};
    double confidence = 0.5;
    storage::MetadataMap metadata{};

    [[nodiscard]] std::vector<PlanningDiagnostic> errors() const {
        return with_severity(diagnostics, DiagnosticSeverity::ERROR);
    }
    [[nodiscard]] std::vector<PlanningDiagnostic> warnings() const {
        return with_severity(diagnostics, DiagnosticSeverity::WARNING);
    }
    //! True when no item has the severity "error".
    [[nodiscard]] bool valid() const noexcept;

    bool operator==(const PlanningDiagnostics&) const = default;
};

struct HistoricalDataPlan {
    HistoricalDataRequest request;
    PaginationStrategyValue pagination_strategy = PaginationStrategy::UNKNOWN;
    //! In execution order; none means the whole request is one window.
    std::vector<HistoricalDataPlanWindow> windows{};
    std::int64_t expected_requests = 0;
    std::optional<std::int64_t> expected_records{};
    std::optional<std::int64_t> expected_bytes{};
    std::optional<std::int64_t> quota_cost{};
    std::optional<double> estimated_duration_seconds{};
    std::optional<std::int64_t> estimated_credit_cost{};
    std::int64_t retry_budget = 0;
    double confidence = 0.5;
    bool resumable = false;
    std::vector<ResumableCheckpoint> checkpoints{};
    ProviderExecutionHints execution_hints{};
    PlanningEstimate estimate{};
    PlanningDiagnostics diagnostics{};
    //! The runtime starts its warning list with these.
    std::vector<std::string> warnings{};
    storage::MetadataMap metadata{};

    bool operator==(const HistoricalDataPlan&) const = default;
};

}  // namespace tav::providers
