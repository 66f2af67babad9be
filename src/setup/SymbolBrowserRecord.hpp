// setup/SymbolBrowserRecord.hpp
//
// One row of the symbol step: a symbol of the chosen market summarised over
// its library datasets (providers, source kinds, count, coverage), and the
// pure functions the page builds, filters and orders its rows with. Texts
// compare by character code throughout, so upper and lower case differ.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "storage/MarketDatasetInfo.hpp"

namespace tav::setup {

struct SymbolBrowserRecord {
    std::string symbol;
    std::string market;
    //! Distinct non-empty providers, sorted, joined by ", ".
    std::string providers;
    //! Distinct source badges, sorted, joined by ", "; the badge is the first.
    std::string source;
    std::string source_badge;
    int dataset_count = 0;
    std::int64_t storage_bytes = 0;
    //! "<start> to <end>" or "Not available".
    std::string coverage = "Not available";
    std::string coverage_start;
    std::string coverage_end;
    //! "2018-2024", empty without coverage; `coverage_summary` is the same text.
    std::string coverage_years;
    std::string coverage_summary;
    int coverage_span = 0;
    //! "<n> Available" or "None Available".
    std::string dataset_summary = "None Available";
    //! "Replay Ready" or empty.
    std::string replay_ready;
    bool favorite = false;
    // Fields the library does not know yet; the row and the details hide them.
    std::string display_name;
    std::string exchange;
    std::string currency;
    std::string tick_size;
    std::string session;
    std::string notes;
    std::string verification_summary;

    bool operator==(const SymbolBrowserRecord&) const = default;
};

inline constexpr const char* NOT_AVAILABLE = "Not available";

inline constexpr const char* SYMBOL_SORT_ALPHABETICAL = "Alphabetical";
inline constexpr const char* SYMBOL_SORT_FAVORITES_FIRST = "Favorites First";
inline constexpr const char* SYMBOL_SORT_MOST_DATASETS = "Most Datasets";
inline constexpr const char* SYMBOL_SORT_BEST_COVERAGE = "Best Coverage";

//! "VAZA" for a file name ending in ".vaza", "CSV" for ".csv" (any case), else empty.
[[nodiscard]] std::string symbol_source_badge(std::string_view path);
//! "<market>::<symbol>", "Any" standing for an empty market.
[[nodiscard]] std::string symbol_favorite_key(std::string_view market, std::string_view symbol);
//! End year minus start year, at least 0; 0 when a four-character year prefix is no whole number.
[[nodiscard]] int coverage_span_years(std::string_view start_date, std::string_view end_date);
//! "2018-2024" from the two dates' first four characters.
[[nodiscard]] std::string coverage_years_text(std::string_view start_date, std::string_view end_date);
//! Trimmed and lower-cased (ASCII), the form both search fields compare in.
[[nodiscard]] std::string search_query(std::string_view text);
//! Whether `lowered_query` (already a search_query) is empty or inside the lower-cased `field`.
[[nodiscard]] bool field_contains(std::string_view field, std::string_view lowered_query);

//! One record per symbol, grouped in the order met and then sorted by symbol.
[[nodiscard]] std::vector<SymbolBrowserRecord> build_symbol_records(
    const std::vector<storage::MarketDatasetInfo>& datasets, const std::set<std::string>& favorite_keys);

[[nodiscard]] bool symbol_record_matches(const SymbolBrowserRecord& record, std::string_view lowered_query,
                                         bool favorites_only);
//! The indices of the kept records in the order `sort_order` gives ("Alphabetical" for any other text).
[[nodiscard]] std::vector<std::size_t> filter_symbol_records(const std::vector<SymbolBrowserRecord>& records,
                                                             std::string_view search_text, bool favorites_only,
                                                             std::string_view sort_order);

}  // namespace tav::setup
