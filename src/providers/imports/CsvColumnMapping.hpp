// providers/imports/CsvColumnMapping.hpp
//
// How the columns of a delimited file get their roles: header cleaning and
// normalisation, the alias tables, the semantic score that finds the header
// row, the headerless tick layout, the data shape and type, the header
// fingerprint and the ambiguous-date-order test. Shared by every CSV-based
// adapter.
//
// Aliases are compared after normalisation (lower case, every run of other
// characters than a-z and 0-9 one "_", no "_" at either end), so "date time"
// also matches "Date-Time", "DATE_TIME" and "<date time>". No normalised alias
// stands in two role lists.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "providers/imports/ImportEnums.hpp"
#include "providers/imports/ImportRecords.hpp"

namespace tav::providers::imports {

class CsvSampleText;

using AliasList = std::span<const std::string_view>;

//! Besides the usual names, the columns named for the zone their times are in
//! ("Gmt time", "Time (UTC)"): see `header_names_utc`.
inline constexpr std::array<std::string_view, 18> TIMESTAMP_ALIASES{
    "timestamp", "datetime",  "date_time", "date time", "candle_time",    "open_time",
    "local time", "utc time", "gmt time",  "time utc",  "time gmt",       "timestamp utc",
    "datetime utc", "utc",    "gmt",       "epoch",     "unix",           "unix_time"};
inline constexpr std::array<std::string_view, 3> BID_ALIASES{"bid", "bid_price", "bid price"};
inline constexpr std::array<std::string_view, 4> ASK_ALIASES{"ask", "ask_price", "ask price", "offer"};
inline constexpr std::array<std::string_view, 6> LAST_ALIASES{"last", "last_price", "last price",
                                                              "ltp",  "price",      "trade_price"};
inline constexpr std::array<std::string_view, 4> OPEN_ALIASES{"open", "o", "opening price", "open_price"};
inline constexpr std::array<std::string_view, 4> HIGH_ALIASES{"high", "h", "highest", "high_price"};
inline constexpr std::array<std::string_view, 4> LOW_ALIASES{"low", "l", "lowest", "low_price"};
inline constexpr std::array<std::string_view, 4> CLOSE_ALIASES{"close", "c", "closing price", "close_price"};
inline constexpr std::array<std::string_view, 8> VOLUME_ALIASES{
    "volume", "vol", "v", "traded volume", "total volume", "qty", "quantity", "trade_volume"};
//! "tickvol" is MetaTrader 5's <TICKVOL>.
inline constexpr std::array<std::string_view, 5> TICK_VOLUME_ALIASES{"tick_volume", "tickvolume", "ticks",
                                                                     "tick volume", "tickvol"};
inline constexpr std::array<std::string_view, 1> SPREAD_ALIASES{"spread"};
inline constexpr std::array<std::string_view, 6> SYMBOL_ALIASES{
    "symbol", "ticker", "tradingsymbol", "trading symbol", "instrument", "security"};
inline constexpr std::array<std::string_view, 3> EXCHANGE_ALIASES{"exchange", "exch", "venue"};
inline constexpr std::array<std::string_view, 2> MARKET_ALIASES{"market", "segment"};
inline constexpr std::array<std::string_view, 3> OPEN_INTEREST_ALIASES{"open interest", "open_interest", "oi"};
inline constexpr std::array<std::string_view, 3> ADJUSTED_CLOSE_ALIASES{"adj close", "adjusted close",
                                                                        "adj_close"};
inline constexpr std::array<std::string_view, 2> DIVIDEND_ALIASES{"dividends", "dividend"};
inline constexpr std::array<std::string_view, 3> SPLIT_ALIASES{"stock splits", "stock_splits", "splits"};
//! Feed the custom field "date" instead of a role.
inline constexpr std::array<std::string_view, 3> DATE_ALIASES{"date", "day", "trading_date"};
//! Feed the custom field "time" instead of a role.
inline constexpr std::array<std::string_view, 4> TIME_ALIASES{"time", "hour", "local_time", "utc_time"};
//! The volume quoted on each side of a tick (Dukascopy's JForex export writes
//! "AskVolume" and "BidVolume"): the custom fields ASK_VOLUME_FIELD and
//! BID_VOLUME_FIELD. Without a volume column a tick's volume is their sum.
inline constexpr std::array<std::string_view, 4> ASK_VOLUME_ALIASES{"ask_volume", "askvolume", "ask vol", "askvol"};
inline constexpr std::array<std::string_view, 4> BID_VOLUME_ALIASES{"bid_volume", "bidvolume", "bid vol", "bidvol"};
inline constexpr const char* ASK_VOLUME_FIELD = "ask_volume";
inline constexpr const char* BID_VOLUME_FIELD = "bid_volume";

//! Whether a column's name says its times are UTC: a word "utc" or "gmt" in
//! its normalised name ("Gmt time", "Time (UTC)", "timestamp_utc").
[[nodiscard]] bool header_names_utc(std::string_view header);

//! Normalised header to the cleaned header it came from (a later header wins).
using HeaderLookup = std::unordered_map<std::string, std::string>;

//! The cell trimmed of blanks, then of leading byte-order marks (U+FEFF).
[[nodiscard]] std::string clean_header(std::string_view cell);
//! The cleaned header in lower case, runs of characters other than a-z0-9 as one "_", no "_" at the ends.
[[nodiscard]] std::string normalize_header(std::string_view cell);
[[nodiscard]] HeaderLookup header_lookup(std::span<const std::string> headers);

//! The header of the first alias present, or "".
[[nodiscard]] std::string find_column(const HeaderLookup& lookup, AliasList aliases);
//! Maps `role` to the header `find_column` finds, if any.
void assign_role(ImportColumnMapping& mapping, const HeaderLookup& lookup, ImportColumnRole role, AliasList aliases);

//! Roles from the alias tables, plus the custom fields "date" and "time" and,
//! beside bid and ask columns, the side volumes ASK_VOLUME_FIELD and BID_VOLUME_FIELD.
[[nodiscard]] ImportColumnMapping detect_column_mapping(std::span<const std::string> headers);
[[nodiscard]] ImportDataShape classify_mapping(const ImportColumnMapping& mapping);
//! Tick for bid and ask, candle for open, high, low and close, else `requested`
//! (`fallback` when it names no type).
[[nodiscard]] AcquisitionDataType data_type_from_mapping(const ImportColumnMapping& mapping,
                                                         const DataTypeOrText& requested,
                                                         AcquisitionDataType fallback);
//! `mapping` when it names any role or custom field, else `fallback`.
[[nodiscard]] const ImportColumnMapping& mapping_or_default(const ImportColumnMapping& mapping,
                                                            const ImportColumnMapping& fallback) noexcept;
//! Roles assigned, +2 for a timestamp or date, +3 for all of OHLC, +3 for bid and ask.
[[nodiscard]] int header_semantic_score(std::span<const std::string> headers);
//! The first 24 hexadecimal digits of the SHA-256 of the normalised headers joined by "|".
[[nodiscard]] std::string header_fingerprint(std::span<const std::string> headers);
//! "Column 1" ... "Column `count`".
[[nodiscard]] std::vector<std::string> positional_headers(std::size_t count);

//! The mapping of a headerless tick file (compact timestamp, bid, ask and an
//! optional volume), judged on up to 32 non-blank rows from line `first_row_line`.
[[nodiscard]] std::optional<ImportColumnMapping> detect_headerless_bid_ask_structure(const CsvSampleText& sample,
                                                                                     char delimiter,
                                                                                     std::size_t first_row_line);

//! Whether every non-blank cell of a row reads as a number or a date-time
//! (and one does): a row of data rather than of column names.
[[nodiscard]] bool is_data_row(const std::vector<std::string>& cells);

//! The mapping of a headerless bar file, judged as the tick layout is: a
//! timestamp (or a date and a time column), open, high, low, close and an
//! optional volume, with high and low around the other prices on every row.
[[nodiscard]] std::optional<ImportColumnMapping> detect_headerless_candle_structure(const CsvSampleText& sample,
                                                                                    char delimiter,
                                                                                    std::size_t first_row_line);

//! True when one of the 30 rows after the header row (from it when headerless)
//! has a date such as 03/04/2024 whose day and month could be swapped.
[[nodiscard]] bool sample_has_ambiguous_date_order(const CsvSampleText& sample, char delimiter,
                                                   std::size_t header_row_line, const ImportColumnMapping& mapping,
                                                   bool has_header);

}  // namespace tav::providers::imports
