// providers/market_data_library/ManagerRecordsModel.hpp
//
// The rows and cards of the manager window's Verification, Execution
// History, Statistics and Diagnostics tabs, built without widgets from what
// the historical data manager keeps. Texts that came from a provider pass the
// provider sanitiser before they are shown.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "providers/historical_data_manager/HistoricalDatasetCatalog.hpp"
#include "providers/historical_data_manager/HistoricalDatasetRecords.hpp"
#include "storage/MetadataMap.hpp"

namespace tav::providers {

// --- Verification ------------------------------------------------------------------------

inline constexpr std::array<std::string_view, 6> VERIFICATION_COLUMNS{"Dataset",  "Status",   "Checks",
                                                                      "Notices",  "Warnings", "Errors"};
inline constexpr std::string_view NO_VERIFICATION_RESULTS = "No verification results yet.";

struct VerificationTableRow {
    std::string dataset_id;
    //! "Internal dataset ID: {id}", the Dataset cell's tooltip.
    std::string tooltip;
    std::array<std::string, VERIFICATION_COLUMNS.size()> cells;
};

//! "{market} • {symbol} • {resolution}"; "Historical dataset" for a dataset that has gone.
[[nodiscard]] std::string verification_dataset_identity(const HistoricalDatasetMetadata* dataset);
//! The one internal notice about missing format metadata, reworded; anything else unchanged.
[[nodiscard]] std::string customer_verification_message(std::string_view text);
//! One row per result, in the given order; each dataset looked up in `catalog`.
[[nodiscard]] std::vector<VerificationTableRow> verification_table_rows(const std::vector<VerificationResult>& results,
                                                                        const HistoricalDatasetCatalog& catalog);

// --- Execution history --------------------------------------------------------------------

inline constexpr std::array<std::string_view, 10> EXECUTION_HISTORY_COLUMNS{
    "Execution ID", "Type", "Provider", "Dataset", "Duration", "Status", "Warnings", "Errors", "Retry Count",
    "Start Time"};
inline constexpr std::string_view NO_EXECUTION_HISTORY = "No historical data jobs have been planned or executed.";

struct ExecutionHistoryRow {
    std::array<std::string, EXECUTION_HISTORY_COLUMNS.size()> cells;
};

//! One row per execution row of the manager, in its order; times in `replay_zone`.
[[nodiscard]] std::vector<ExecutionHistoryRow> execution_history_rows(const std::vector<storage::MetadataMap>& rows,
                                                                      std::string_view replay_zone);

// --- Statistics ----------------------------------------------------------------------------

struct StatisticsCard {
    std::string_view key;
    std::string_view label;
    std::string value;
};

inline constexpr std::size_t STATISTICS_CARD_COUNT = 12;
inline constexpr std::array<std::pair<std::string_view, std::string_view>, STATISTICS_CARD_COUNT> STATISTICS_CARDS{{
    {"dataset_count", "Dataset Count"},
    {"tick_count", "Tick Count"},
    {"candle_count", "Candle Count"},
    {"disk_usage", "Disk Usage"},
    {"coverage", "Coverage"},
    {"compression", "Compression Ratio"},
    {"provider_usage", "Provider Usage"},
    {"symbol_count", "Symbols"},
    {"market_count", "Markets"},
    {"provider_count", "Providers"},
    {"recently_updated", "Recently Updated"},
    {"largest_dataset", "Largest Dataset"},
}};
inline constexpr std::string_view STATISTICS_SUBTITLE =
    "Professional summaries of dataset count, symbols, storage, coverage, markets, providers and recent activity.";

struct StatisticsSources {
    DatasetStatistics statistics;
    //! The window's catalogue entries.
    std::vector<HistoricalDatasetMetadata> datasets;
    //! The managed symbols (registered or with data).
    std::vector<std::string> managed_symbols;
    //! The coverage health of the selected symbol; nothing when none is selected.
    std::optional<CoverageHealth> selected_coverage;
    std::string replay_zone = "UTC";
};

//! The twelve cards in their order.
[[nodiscard]] std::array<StatisticsCard, STATISTICS_CARD_COUNT> statistics_cards(const StatisticsSources& sources);

// --- Diagnostics ---------------------------------------------------------------------------

inline constexpr std::string_view DIAGNOSTICS_SUBTITLE =
    "Diagnostics summarize provider, repository, download, verification, import and configuration health with "
    "recommended actions.";

struct DiagnosticsRow {
    std::string_view area;
    std::string details;
};

//! The nine rows, from the manager's diagnostics map and the repository's storage status.
[[nodiscard]] std::array<DiagnosticsRow, 9> diagnostics_rows(const storage::MetadataMap& diagnostics,
                                                             bool storage_valid, std::string_view storage_message);

}  // namespace tav::providers
