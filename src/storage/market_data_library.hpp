// storage/market_data_library.hpp
//
// The free parts of the market-data library module: the dataset file names of
// Data/Candle and Data/Tick, the market classification that groups datasets
// for the setup wizard and the launcher, the display formatters of sizes and
// durations, and the atomic JSON write every repository file goes through.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Json.hpp"
#include "storage/MarketDatasetInfo.hpp"

namespace tav::storage {

inline constexpr std::array<std::string_view, 5> INDIAN_INDEX_SYMBOLS{"NIFTY", "SENSEX", "FINNIFTY", "BANKNIFTY",
                                                                      "MIDCPNIFTY"};
inline constexpr std::array<std::string_view, 16> FOREX_CURRENCY_CODES{
    "AUD", "CAD", "CHF", "CNH", "EUR", "GBP", "HKD", "JPY", "MXN", "NOK", "NZD", "SEK", "SGD", "TRY", "USD", "ZAR"};
inline constexpr std::array<std::string_view, 4> FOREX_METAL_CODES{"XAG", "XAU", "XPD", "XPT"};

//! What a dataset file name says. Names outside the patterns give nothing.
struct DatasetFileName {
    std::string symbol;
    std::string start_date;  //!< YYYY-MM-DD
    std::string end_date;
    std::string time_range;  //!< "HHMMSS-HHMMSS" or empty
    std::string timeframe;   //!< candles only
    std::string variant;     //!< candles only; after "__"
    std::string extension;   //!< ".csv" or ".vaza"
};

//! SYMBOL_START_END[_HHMMSS-HHMMSS]_TIMEFRAME[__variant].csv (letter case significant).
[[nodiscard]] std::optional<DatasetFileName> parse_candle_file_name(std::string_view name);
//! SYMBOL_START_END[_HHMMSS-HHMMSS][__variant]_ticks.vaza or _ticks.csv; the
//! variant names the provider of a file beside another provider's of the same range.
[[nodiscard]] std::optional<DatasetFileName> parse_tick_file_name(std::string_view name);

//! The provider a tick container names in its own metadata, trimmed; "" when
//! it names none or cannot be read.
[[nodiscard]] std::string tick_container_provider(const std::filesystem::path& path);
//! Where `provider` may publish the tick container named `path`: `path` itself
//! when nothing is there or what is there is that provider's (or names none);
//! else the name with "__" and the provider before "_ticks"
//! (EURUSD_2019-02-04_2019-02-05__csv_ticks.vaza), so that no provider's
//! download or import replaces another provider's file.
[[nodiscard]] std::filesystem::path provider_tick_path(const std::filesystem::path& path,
                                                       std::string_view provider);
//! "EURUSD_2024-01-02_2024-01-03" of a tick file named
//! "EURUSD_2024-01-02_2024-01-03[__variant]_ticks.vaza": the stem its candle
//! files share; "" for a name that does not end in "_ticks".
[[nodiscard]] std::string tick_file_range_stem(const std::filesystem::path& tick_file);

//! The market id a dataset belongs to: futures, Indian indices and forex pairs
//! are recognised from the symbol; anything else keeps its stored market id
//! (trimmed, lower case), "unknown" when that is empty, "none" or "unknown".
//! The provider is accepted for callers' sake and not used.
[[nodiscard]] std::string canonical_market_id_for_dataset(std::string_view symbol, std::string_view provider = {},
                                                          std::string_view stored_market_id = {});
//! "Forex", "Indian Indices", "Futures", "US Stocks" (the us_stocks id), else "Indian Stocks".
[[nodiscard]] std::string canonical_market_display_name(std::string_view symbol, std::string_view provider = {},
                                                        std::string_view stored_market_id = {});
[[nodiscard]] std::string replay_dataset_market_name(const MarketDatasetInfo& dataset);
//! Every dataset when `selected_market` is empty, else those of that display name, in their order.
[[nodiscard]] std::vector<MarketDatasetInfo> replay_datasets_for_market(const std::vector<MarketDatasetInfo>& datasets,
                                                                        std::string_view selected_market);

//! "512 B", "1.5 MB", ..., stopping at TB ("1024.0 TB"); nothing or a negative count is "0 B".
[[nodiscard]] std::string format_bytes(std::optional<double> byte_count);
//! The two-decimal form of the record views ("1.50 MB").
[[nodiscard]] std::string format_storage_used(std::int64_t byte_count);
//! "1h 1m" from one hour up, "0m 59s" below; nothing or negative is "0m 0s".
[[nodiscard]] std::string format_duration(std::optional<double> seconds);

//! The working-file name ".{name}.{pid}.{thread}{suffix}" beside `destination`
//! (core::temp_names::hidden_per_thread): process and thread in the name keep
//! concurrent writers apart.
[[nodiscard]] std::filesystem::path working_file_path(const std::filesystem::path& destination,
                                                      std::string_view suffix);

//! Writes `value` (2-space indent, sorted keys, LF, a final LF) to a working
//! file beside `target`, syncs it and renames it over `target`; creates the
//! folder. The working file is gone afterwards in every case. Throws core::OsError.
void write_json_atomically(const std::filesystem::path& target, const core::Json& value);

}  // namespace tav::storage
