// providers/market_data_library/RepairIssueTable.hpp
//
// The Repair tab without widgets: the rows of the issue table with their
// action button, the choice of the issue an action applies to, and the texts
// of a repair-plan preview. Provider texts (a preparation's stored errors,
// a failure's text) pass the provider sanitiser before they are shown.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "providers/historical_data_manager/HistoricalDatasetRecords.hpp"

namespace tav::providers {

inline constexpr std::array<std::string_view, 6> REPAIR_COLUMNS{
    "Dataset", "Issue", "Required Range", "Missing / Required Coverage", "Repair Status", "Action"};
inline constexpr std::string_view NO_REPAIR_ISSUES = "No repairable dataset problems detected.";
inline constexpr std::string_view REPAIR_CHECKING = "Checking catalogue and conversion indexes...";
inline constexpr std::string_view REPAIR_TRACE_SOURCE = "Historical Data Manager Repair Refresh";
inline constexpr std::string_view REPAIR_CATALOGUE_CHANGED =
    "The dataset catalogue changed. Refresh Repair and try again.";
inline constexpr std::string_view REPAIR_PLAN_TOO_LITTLE_COVERAGE =
    "The selected dataset does not contain enough coverage metadata to build a repair plan.";

struct RepairTableRow {
    std::string issue_id;
    std::string dataset_id;
    //! "Internal dataset ID: {id}", the Dataset cell's tooltip.
    std::string dataset_tooltip;
    //! Columns 0 to 4.
    std::array<std::string, 5> cells;
    //! The Repair Status cell's tooltip: the diagnostics, when there are any.
    std::string status_tooltip;
    std::string action_text;
    bool action_enabled = false;
    std::string action_tooltip;
};

//! "Retry" / "Prepare Conversion", "Verify Dataset" or "Repair Missing Data".
[[nodiscard]] std::string repair_action_text(const RepairIssue& issue);
//! The account, the conversion routes and the missing conversion intervals of a conversion issue.
[[nodiscard]] std::string repair_conversion_coverage_text(const RepairIssue& issue);
[[nodiscard]] RepairTableRow repair_table_row(const RepairIssue& issue);

//! The index of the issue an action applies to: the current row's issue when
//! it is in range and of `issue_type` (any type when empty); otherwise the
//! only issue of that type when exactly one is shown; else nothing.
[[nodiscard]] std::optional<std::size_t> selected_repair_issue(const std::vector<RepairIssue>& issues,
                                                               std::optional<int> current_row,
                                                               std::string_view issue_type = {});

//! "{symbol} — {Tick Data | Candle Data | Historical Data}".
[[nodiscard]] std::string repair_dataset_label(const HistoricalDatasetMetadata& dataset);
//! The text of the "Repair Plan" box for a planned repair of `dataset`.
[[nodiscard]] std::string repair_plan_message(const HistoricalDatasetMetadata& dataset, const RepairPlan& plan);
//! "Repair discovery could not complete: {failure}".
[[nodiscard]] std::string repair_discovery_failure_text(std::string_view failure);

}  // namespace tav::providers
