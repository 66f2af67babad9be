// providers/market_data_library/ManagerWindowText.hpp
//
// The display texts every page of the Historical Data Manager window shares:
// market names, status words, dates in the replay time zone, and the market
// and exchange a bare symbol belongs to. Qt-free, so the pages' rules are
// tested without widgets.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/MarketIdentifiers.hpp"
#include "storage/MarketDatasetInfo.hpp"
#include "storage/RecordTimestamp.hpp"

namespace tav::providers {

//! "forex" -> "Forex", "nse"/"bse" -> "Indian Stocks", "indian_indices" ->
//! "Indian Indices", "futures" -> "Futures", "us_stocks" -> "US Stocks",
//! "unknown"/"" -> "Unknown" (trimmed, any case); anything else is shown as given.
[[nodiscard]] std::string market_display_name(std::string_view value);

//! How a provider is named to the user, whatever id or spelling a dataset
//! records: "dukascopy" and "Dukascopy" are "Dukascopy", "yahoo_finance" is
//! "Yahoo Finance", "histdata" is "HistData", "csv" is "CSV file" (trimmed,
//! any case); any other name is shown as given, "Unknown" when empty.
[[nodiscard]] std::string provider_display_name(std::string_view provider);

//! The exchange's own name ("NASDAQ", "NSE"; "Forex" for the forex market's
//! virtual exchange) for an exchange id; "Unknown" for an empty or unknown
//! id; any other text as given.
[[nodiscard]] std::string exchange_display_name(std::string_view exchange);

//! Underscores to blanks, trimmed, each word capitalised: "not_run" -> "Not
//! Run"; empty text is "Unknown".
[[nodiscard]] std::string status_text(std::string_view status);

//! "Never" for nothing; the date "YYYY-MM-DD" with `date_only` (no zone
//! conversion); else "YYYY-MM-DD HH:MM" in `replay_zone` (an unknown zone
//! counts as UTC).
[[nodiscard]] std::string date_text(const std::optional<storage::RecordTimestamp>& value,
                                    std::string_view replay_zone, bool date_only = false);
//! The same for ISO text (a trailing "Z" meaning UTC); "", "Never" give
//! "Never" and unreadable text is returned as it is.
[[nodiscard]] std::string date_text(std::string_view value, std::string_view replay_zone, bool date_only = false);

//! What a workspace that can be read but not written means for the user,
//! from its validation message: a full disk is named as such. Empty for a
//! writable workspace (an empty message).
[[nodiscard]] std::string read_only_storage_text(std::string_view validation_message);

//! The market display name of a symbol alone: "Forex", "Indian Stocks",
//! "Indian Indices" or "Futures".
[[nodiscard]] std::string market_for_symbol(std::string_view symbol);
//! The market of a symbol as the library records it: the market its
//! datasets' metadata names ("US Stocks" for a Nasdaq share imported as
//! such), else that of the symbol alone.
[[nodiscard]] std::string market_for_symbol(std::string_view symbol,
                                            const std::vector<storage::MarketDatasetInfo>& library);
//! The exchange a symbol's datasets record, when one of them names one.
[[nodiscard]] std::optional<core::ExchangeId> recorded_exchange_for_symbol(
    std::string_view symbol, const std::vector<storage::MarketDatasetInfo>& library);
//! FOREX, NSE, INDIAN_INDICES, FUTURES, US_STOCKS after the symbol's market name; UNKNOWN otherwise.
[[nodiscard]] core::MarketId market_id_for_market_name(std::string_view market_name);
//! FOREX_VIRTUAL for forex, NSE for the Indian markets and futures, NYSE for
//! US stocks; UNKNOWN otherwise.
[[nodiscard]] core::ExchangeId exchange_id_for_market_name(std::string_view market_name);

}  // namespace tav::providers
