// setup/DatasetBrowserRecord.hpp
//
// One row of the dataset step: a library dataset with its display texts, its
// health status and whether it may be replayed, and the pure functions the
// page builds, filters and orders its rows with. The path identifies a record.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "setup/SymbolBrowserRecord.hpp"
#include "setup/replay_dataset_health.hpp"
#include "storage/MarketDatasetInfo.hpp"

namespace tav::setup {

struct DatasetBrowserRecord {
    storage::MarketDatasetInfo dataset;
    std::string path;
    //! "<symbol> - Tick Data" or "<symbol> - Candle Data".
    std::string dataset_name;
    std::string provider;
    //! The upper-cased extension ("VAZA", "CSV"), "File" without one; `storage_type` is the same.
    std::string source;
    std::string storage_type;
    //! "Tick" or the candle timeframe.
    std::string resolution;
    std::string coverage;
    std::string coverage_summary;
    int coverage_span = 0;
    //! The health status.
    std::string verification_summary;
    bool is_ready = false;
    //! "Replay Ready" or "Incomplete".
    std::string readiness;
    //! The replay mode when ready, else "Not ready for replay".
    std::string replay_compatibility;
    std::string size;
    std::int64_t size_bytes = 0;
    std::string import_date;
    //! ISO 8601 UTC text or empty, so that text order is time order.
    std::string last_updated;
    std::string last_verified;
    std::string notes;

    bool operator==(const DatasetBrowserRecord&) const = default;
};

inline constexpr const char* DATASET_SORT_NEWEST_FIRST = "Newest First";
inline constexpr const char* DATASET_SORT_OLDEST_FIRST = "Oldest First";
inline constexpr const char* DATASET_SORT_BEST_COVERAGE = "Best Coverage";
inline constexpr const char* DATASET_SORT_LARGEST = "Largest Dataset";
inline constexpr const char* DATASET_SORT_SMALLEST = "Smallest Dataset";
inline constexpr const char* DATASET_SORT_PROVIDER = "Provider";

inline constexpr const char* ALL_PROVIDERS = "All Providers";
inline constexpr const char* ALL_RESOLUTIONS = "All Resolutions";
inline constexpr const char* ALL_SOURCES = "All Sources";

//! "VAZA", "CSV", ...; "File" for a path without an extension.
[[nodiscard]] std::string dataset_source_kind(std::string_view path);

//! `file_exists` is the page's own look at the file, beside the health check.
[[nodiscard]] DatasetBrowserRecord build_dataset_record(const storage::MarketDatasetInfo& dataset,
                                                        const DatasetHealth& health, bool file_exists);

//! The current texts of the search field and the three filters. An empty
//! filter text or its catch-all choice keeps every value.
struct DatasetFilter {
    std::string search_text;
    std::string provider;
    std::string resolution;
    std::string source;
};

[[nodiscard]] bool dataset_record_matches(const DatasetBrowserRecord& record, const DatasetFilter& filter);
//! The indices of the kept records in the order `sort_order` gives ("Newest First" for any other text).
[[nodiscard]] std::vector<std::size_t> filter_dataset_records(const std::vector<DatasetBrowserRecord>& records,
                                                              const DatasetFilter& filter, std::string_view sort_order);

enum class DatasetFilterKind { PROVIDER, RESOLUTION, SOURCE };
//! The catch-all choice, then the distinct values of that kind, sorted.
[[nodiscard]] std::vector<std::string> dataset_filter_choices(const std::vector<DatasetBrowserRecord>& records,
                                                              DatasetFilterKind kind);

}  // namespace tav::setup
