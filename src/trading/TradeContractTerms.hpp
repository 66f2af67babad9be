// trading/TradeContractTerms.hpp
//
// What the position book takes from a contract specification and from a
// position value model when it opens a position: identities, the multiplier,
// the currency and display metadata, and the exposure's currency and notional
// metadata. Only these fields reach the position record, so the book depends
// on this narrow form; the instrument library's contract types convert into
// it where they are built.
#pragma once

#include <string>

#include "core/Decimal.hpp"
#include "core/Json.hpp"

namespace tav::trading {

struct TradeContractTerms {
    std::string specification_id = "FOREX_STANDARD_LOT";
    std::string specification_version = "1.0";
    //! The contract unit's stored value.
    std::string contract_unit = "base_units";
    core::Decimal multiplier{100000};
    int precision = 2;
    //! May hold "quote_currency", "currency" and "exposure_currency".
    core::Json currency_metadata = core::Json::object();
    core::Json display_metadata = core::Json::object();
};

//! The exposure of a position value model, as far as the record keeps it.
struct TradeExposure {
    std::string currency;
    core::Json notional_metadata = core::Json::object();
};

//! The standard forex lot: 100000 base units per lot, two decimals, no
//! currency metadata (an instrument-specific contract adds it).
[[nodiscard]] inline TradeContractTerms forex_contract_terms() { return TradeContractTerms{}; }

}  // namespace tav::trading
