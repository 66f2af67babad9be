// providers/zerodha/ZerodhaInstrumentMasterParser.hpp
//
// Reading the broker's instrument list (one CSV download of tens of thousands
// of rows) into instrument records, and the field parsers the reader and the
// cache file loader share.
//
// A bad row never fails the list: it is rejected, counted and described
// ("row 7: invalid tick size"), and the first 100 descriptions travel with the
// statistics. The first valid row of a token, or of a symbol on one exchange,
// wins; later ones are duplicates.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "core/MarketIdentifiers.hpp"
#include "providers/zerodha/InstrumentMasterRecord.hpp"

namespace tav::providers::zerodha {

struct InstrumentMasterParseResult {
    std::vector<InstrumentMasterRecord> records;
    InstrumentMasterValidationStatistics validation;
};

//! The records and statistics of a UTF-8 CSV payload whose first row names
//! the columns. Throws core::ValueError only for a payload that ends inside
//! a quoted field (the list was cut short).
[[nodiscard]] InstrumentMasterParseResult parse_zerodha_instrument_master(std::string_view payload);
//! The records alone.
[[nodiscard]] std::vector<InstrumentMasterRecord> parse_zerodha_instruments(std::string_view payload);

//! BSE and BFO give bse; NSE, NFO and CDS give nse; anything else unknown.
[[nodiscard]] core::ExchangeId normalize_zerodha_exchange(std::string_view value);
//! ETF, option (CE, PE, ...OPT...), future (...FUT...), index (...INDEX...), else equity.
[[nodiscard]] core::InstrumentType zerodha_instrument_type(std::string_view value);

//! A number above 0 and not above LARGEST_ANSWER_PRICE; else core::ValueError "invalid {label}".
[[nodiscard]] double parse_required_positive_float(std::string_view value, std::string_view label);
//! Nothing for an empty value; a number from 0 to LARGEST_ANSWER_PRICE; else core::ValueError "malformed {label}".
[[nodiscard]] std::optional<double> parse_optional_float(std::string_view value, std::string_view label);
//! Nothing for an empty value; YYYY-MM-DD, DD-MM-YYYY or DD/MM/YYYY; else core::ValueError "malformed {label}".
[[nodiscard]] std::optional<instruments::Date> parse_optional_date(std::string_view value, std::string_view label);
//! 1/y/yes/true/active/tradable and 0/n/no/false/disabled/inactive in any case; else `fallback`.
[[nodiscard]] bool parse_bool(std::string_view value, bool fallback);
//! Non-empty, and letters and digits once "-" and "_" are removed.
[[nodiscard]] bool segment_is_valid(std::string_view value) noexcept;

}  // namespace tav::providers::zerodha
