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

#include "core/MarketIdentifiers.hpp"
#include "storage/RecordTimestamp.hpp"

namespace tav::providers {

//! "forex" -> "Forex", "nse"/"bse" -> "Indian Stocks", "indian_indices" ->
//! "Indian Indices", "futures" -> "Futures", "unknown"/"" -> "Unknown"
//! (trimmed, any case); anything else is shown as given.
[[nodiscard]] std::string market_display_name(std::string_view value);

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

//! The market display name of a symbol alone: "Forex", "Indian Stocks",
//! "Indian Indices" or "Futures".
[[nodiscard]] std::string market_for_symbol(std::string_view symbol);
//! FOREX, NSE, INDIAN_INDICES, FUTURES after the symbol's market name; UNKNOWN otherwise.
[[nodiscard]] core::MarketId market_id_for_market_name(std::string_view market_name);
//! FOREX_VIRTUAL for forex, NSE for the Indian markets and futures; UNKNOWN otherwise.
[[nodiscard]] core::ExchangeId exchange_id_for_market_name(std::string_view market_name);

}  // namespace tav::providers
