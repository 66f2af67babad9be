// providers/imports/ImportNameInference.hpp
//
// What a file name (or a symbol cell) tells about the data: the symbol, its
// exchange and market, and the candle timeframe. "RELIANCE.NS" names NSE and
// "TCS.BO" BSE; a six-letter currency pair names the virtual forex exchange;
// a US stock index ("SP500", "^GSPC", "NDX") names the US stocks market on
// the exchange whose index it is; "NIFTY_5min" is M5.
#pragma once

#include "core/AsciiText.hpp"

#include <optional>
#include <string>
#include <string_view>

#include "core/MarketIdentifiers.hpp"

namespace tav::providers::imports {

struct SymbolExchangeInference {
    //! As written, with an exchange suffix such as ".NS" kept.
    std::string source_symbol;
    //! Without the suffix.
    std::string normalized_symbol;
    core::ExchangeId exchange_id = core::ExchangeId::UNKNOWN;
    core::MarketId market_id = core::MarketId::UNKNOWN;

    bool operator==(const SymbolExchangeInference&) const = default;
};

using core::ascii_lower;
using core::ascii_upper;

//! Symbol, exchange and market named by a file stem or a symbol value. A
//! currency or metal pair the library knows is found among the other words
//! of a name (an exchange prefix, a price kind, a period: "FX_EURUSD, 1",
//! "EURUSD_Candlestick_1_M_BID"), also with digits after it ("EURUSD5" is
//! EURUSD as written "EURUSD5").
[[nodiscard]] SymbolExchangeInference infer_symbol_exchange(std::string_view text);
//! NSE for "NS"/"NSE", BSE for "BO"/"BSE" (any case, blanks ignored), else UNKNOWN.
[[nodiscard]] core::ExchangeId exchange_from_text(std::string_view text);
//! NYSE for the S&P 500, Dow Jones and Russell indices, Nasdaq for the Nasdaq
//! indices, named as Yahoo, data vendors and brokers write them (letters and
//! digits only, any case: "^GSPC", "SP500", "S&P500", "US30", "NDX"); nothing
//! for any other symbol.
[[nodiscard]] std::optional<core::ExchangeId> us_index_exchange(std::string_view symbol);
//! The NSE or BSE market for those exchanges, else UNKNOWN.
[[nodiscard]] core::MarketId market_for_exchange(core::ExchangeId exchange) noexcept;
//! The timeframe code ("Tick", "M5", "D1", ...) named by a token of `text`
//! bounded by "_", "-" or the ends; "" when none.
[[nodiscard]] std::string infer_timeframe(std::string_view text);

//! A symbol and the period its name carries.
struct PeriodSuffix {
    std::string symbol;
    //! "M1", "M5", "M15", "M30", "H1", "H4", "D1", "W1" or "MN1".
    std::string timeframe;
};
//! MetaTrader 4's History Center names an export after the symbol and the
//! period in minutes ("EURUSD1", "GBPUSD240", "XAUUSD1440"): the symbol
//! without its trailing digits and their timeframe, when the rest is a
//! currency or metal pair and those digits are the whole period (1, 5, 15,
//! 30, 60, 240, 1440, 10080 or 43200) whose timeframe is `timeframe`, the one
//! the rows' spacing shows; nothing otherwise (US30 stays US30).
[[nodiscard]] std::optional<PeriodSuffix> split_period_suffix(std::string_view symbol, std::string_view timeframe);

}  // namespace tav::providers::imports
