// app/launcher_data.hpp
//
// What the launcher's dashboard shows, computed from the library listing and
// the Sessions folder without any widget: market classes, sizes, the recent
// datasets and session files, and the next-step hint. Each query is a pure
// function of its inputs, recomputed on every call.
#pragma once

#include <QDateTime>
#include <QString>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "storage/MarketDatasetInfo.hpp"

namespace tav::app {

inline constexpr const char* MARKET_FOREX = "Forex";
inline constexpr const char* MARKET_STOCKS = "NSE/BSE Stocks";
inline constexpr const char* MARKET_INDICES = "Indices";
inline constexpr const char* MARKET_FUTURES = "Futures";
inline constexpr const char* MARKET_US_STOCKS = "US Stocks";
inline constexpr const char* MARKET_OTHER = "Other Markets";

//! "Forex", "Indices", "Futures", "NSE/BSE Stocks" or "Other Markets"; first match wins.
[[nodiscard]] std::string classify_market(std::string_view symbol);
//! The class of a dataset: the market its metadata records, as the setup
//! wizard groups it ("US Stocks" for the us_stocks market, "NSE/BSE Stocks"
//! for nse and bse, "Other Markets" for any other recorded market), the
//! symbol's own class (classify_market) when nothing is recorded.
[[nodiscard]] std::string dataset_market_class(const storage::MarketDatasetInfo& dataset);

//! The datasets that hold data: those with a first and a last day. A file
//! that holds no candle (empty, or with another file's header) has none, and
//! is counted nowhere on the dashboard.
[[nodiscard]] std::vector<storage::MarketDatasetInfo> datasets_holding_data(
    const std::vector<storage::MarketDatasetInfo>& datasets);

//! "{n} B" below 1024, else two decimals in KB, MB, GB or TB (TB is the cap);
//! no size counts as 0.
[[nodiscard]] std::string format_bytes(std::optional<std::int64_t> size);

struct MarketStatusRow {
    std::string market;
    int count = 0;
    std::string status;  //!< "Downloaded" or "Not Downloaded"
    std::string detail;
    bool operator==(const MarketStatusRow&) const = default;
};
//! The four fixed classes in order, then "US Stocks" and "Other Markets" when they have datasets.
[[nodiscard]] std::vector<MarketStatusRow> market_status_rows(const std::vector<storage::MarketDatasetInfo>& datasets);

//! The `limit` most recently updated datasets, newest first. Ordered by the
//! instant `last_updated` stands for, so a dataset never updated ("Never", or
//! any text that is not a time) comes after every dated one; ties by symbol.
[[nodiscard]] std::vector<storage::MarketDatasetInfo> recent_datasets(
    const std::vector<storage::MarketDatasetInfo>& datasets, std::size_t limit = 3);

struct SessionFile {
    std::filesystem::path path;
    QDateTime modified;  //!< local time
};
//! Regular files of `sessions_directory` (not subfolders) matching
//! "*.simulation.json", "*.session.json" or "*.json", each once, newest first.
[[nodiscard]] std::vector<SessionFile> recent_session_files(const std::filesystem::path& sessions_directory);

//! The texts of one session row.
struct SessionRowTexts {
    QString name;      //!< file name without its last extension, "_" as " "
    QString type;      //!< last extension upper case, "FILE" without one
    QString modified;  //!< "05 Jan 2024, 02:30 PM"
    QString location;  //!< the folder
};
[[nodiscard]] SessionRowTexts session_row_texts(const SessionFile& file);

//! `storage_message` names why an unavailable workspace is unavailable; a
//! full disk is said as such (its library is still listed).
[[nodiscard]] std::string startup_next_step_text(bool storage_available, std::size_t dataset_count,
                                                 std::size_t session_count, std::string_view storage_message = {});

struct StorageSummary {
    std::string used;
    std::string free;          //!< "Unknown" when it cannot be measured
    std::string folder_label;  //!< the folder's name, "Data Folder" when empty
};
[[nodiscard]] StorageSummary storage_summary(const std::vector<storage::MarketDatasetInfo>& datasets,
                                             const std::filesystem::path& storage_path);

//! Number of distinct dataset symbols.
[[nodiscard]] std::size_t distinct_symbol_count(const std::vector<storage::MarketDatasetInfo>& datasets);

}  // namespace tav::app
