// providers/market_data_library/DatasetBrowserModel.hpp
//
// The Dataset Browser's rules without widgets: one summary per catalogue
// entry and per registered symbol without data, the search and filters over
// them, the texts of the status line and the empty state, the filter choices,
// the stored column preferences, the header statistics and the rows of the
// Dataset Details dialog. The window keeps the lists; these functions only
// read them, so re-filtering never touches the disk.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "providers/historical_data_manager/HistoricalDatasetRecords.hpp"
#include "storage/MarketDatasetInfo.hpp"
#include "storage/MetadataMap.hpp"
#include "storage/SymbolDataInfo.hpp"

namespace tav::providers {

inline constexpr std::string_view ALL_MARKETS = "All Markets";
inline constexpr std::string_view ALL_PROVIDERS = "All Providers";
inline constexpr std::string_view ALL_STATUSES = "All Statuses";

//! What one browser row, the Selected Dataset panel and the details dialog show.
struct DatasetSummary {
    std::string dataset_id;
    std::string dataset_name;
    std::string provider;
    std::string market;
    std::string exchange;
    std::string symbol;
    std::string timeframe;
    std::string data_type;
    std::string coverage;
    std::string resolution_summary;
    std::string storage_used;
    std::string last_updated;
    std::string last_updated_display;
    std::string status;
    std::string verification;
    std::string integrity;
    std::string download_history;
    std::vector<storage::MarketDatasetInfo> datasets;
    std::vector<HistoricalDatasetMetadata> manager_datasets;
};

//! The window's picture of the library after its last refresh.
struct LibrarySnapshot {
    std::vector<storage::MarketDatasetInfo> datasets;
    std::vector<HistoricalDatasetMetadata> manager_datasets;
    std::map<std::string, storage::SymbolDataInfo, std::less<>> symbol_infos;
};

//! What a summary reads besides the library: the replay zone, the kept
//! verification results and the execution history (newest first).
struct SummarySources {
    std::string replay_zone = "UTC";
    std::function<std::optional<VerificationResult>(std::string_view dataset_id)> verification;
    std::vector<storage::MetadataMap> execution_history;
};

[[nodiscard]] DatasetSummary dataset_summary(const HistoricalDatasetMetadata& entry, const SummarySources& sources);
[[nodiscard]] DatasetSummary symbol_summary(std::string_view symbol, const LibrarySnapshot& library,
                                            const SummarySources& sources);
//! The catalogue's summaries in catalogue order, then one per managed symbol
//! without a catalogue entry, sorted.
[[nodiscard]] std::vector<DatasetSummary> dataset_summaries(const LibrarySnapshot& library,
                                                            const SummarySources& sources);

//! "Not Verified" without a result, else its status as a display word.
[[nodiscard]] std::string verification_summary(const std::optional<VerificationResult>& result);
//! "Unknown", "Errors Found", "Warnings Found" or "Clean".
[[nodiscard]] std::string integrity_summary(const std::optional<VerificationResult>& result);
//! "{status} at {time}" of the newest execution row of the entry's symbol;
//! "No download history" when none belongs to it.
[[nodiscard]] std::string download_history_summary(const HistoricalDatasetMetadata& entry,
                                                   const std::vector<storage::MetadataMap>& execution_history,
                                                   std::string_view replay_zone);

struct DatasetBrowserFilters {
    std::string search;
    std::string market = std::string(ALL_MARKETS);
    std::string provider = std::string(ALL_PROVIDERS);
    std::string status = std::string(ALL_STATUSES);

    //! The search (trimmed, lower case, a substring of the row's joined texts)
    //! and the three filters (exact text) all pass.
    [[nodiscard]] bool matches(const DatasetSummary& summary) const;
    //! "search '...'", then the filters not at their "All" entry, joined by ", ".
    [[nodiscard]] std::vector<std::string> active_filters() const;
};

//! The indices of the summaries passing the filters, in summary order.
[[nodiscard]] std::vector<std::size_t> filter_summaries(const std::vector<DatasetSummary>& summaries,
                                                        const DatasetBrowserFilters& filters);
//! "Showing {shown} of {total} dataset row{s} with {filters}."
[[nodiscard]] std::string browser_status_line(std::size_t shown, std::size_t total,
                                              const DatasetBrowserFilters& filters);
//! The empty-state text: no datasets at all, or none matching.
[[nodiscard]] std::string browser_empty_text(std::size_t total);

//! "All Providers" then the catalogue's distinct non-empty providers, sorted.
[[nodiscard]] std::vector<std::string> provider_filter_options(const LibrarySnapshot& library);
//! "All Statuses" then the summaries' distinct statuses, sorted.
[[nodiscard]] std::vector<std::string> status_filter_options(const std::vector<DatasetSummary>& summaries);
//! `wanted` when it is one of `options`, else the first option.
[[nodiscard]] std::string choose_filter_text(const std::vector<std::string>& options, std::string_view wanted);

//! The column numbers stored as texts of decimal digits; anything else is skipped.
[[nodiscard]] std::vector<int> hidden_columns_from_texts(const std::vector<std::string>& texts, int column_count);
//! Ascending decimal texts.
[[nodiscard]] std::vector<std::string> hidden_columns_to_texts(std::vector<int> columns);

struct HeaderStatistics {
    std::int64_t dataset_count = 0;
    std::int64_t symbol_count = 0;
    std::string total_size;
    //! "Never" without a dataset.
    std::string last_updated;
    //! "Latest dataset" or empty.
    std::string last_updated_caption;
    std::string browser_title;
};

[[nodiscard]] HeaderStatistics header_statistics(const LibrarySnapshot& library, const DatasetStatistics& statistics,
                                                 std::string_view replay_zone);

//! One row of the Dataset Details table.
struct DatasetDetailsRow {
    std::string type;
    std::string resolution;
    std::string provider;
    std::string from;
    std::string to;
    std::string storage;
    std::string verification;
    std::string checksum;
};

[[nodiscard]] std::vector<DatasetDetailsRow> dataset_details_rows(const std::vector<storage::MarketDatasetInfo>& datasets);

}  // namespace tav::providers
