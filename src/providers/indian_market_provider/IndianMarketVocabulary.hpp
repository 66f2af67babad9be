// providers/indian_market_provider/IndianMarketVocabulary.hpp
//
// The small vocabulary every Indian-market piece shares: the zone of Indian
// local time, the two supported exchanges with their market ids, the record
// types an Indian broker can deliver and the kind of an instrument guessed
// from its symbol.
//
// Exchange arguments are lenient on purpose: a text that is no exchange
// identifier at all (an empty value, "NSE" in upper case, a typo) means NSE,
// while an identifier of a real non-Indian venue ("nasdaq") is refused, so a
// request meant for another market never silently downloads Indian data.
#pragma once

#include <string_view>

#include "core/EnumText.hpp"
#include "core/MarketIdentifiers.hpp"
#include "storage/RecordSchema.hpp"

namespace tav::providers::indian {

//! Every Indian local time is India Standard Time.
inline constexpr std::string_view INDIAN_TIMEZONE = "Asia/Kolkata";

//! NSE or BSE. A value that is not exactly an exchange identifier gives NSE;
//! another identifier throws core::KeyError "Unsupported Indian exchange: {value}".
[[nodiscard]] core::ExchangeId normalize_exchange(const core::EnumOrText<core::ExchangeId>& exchange_id);

//! Tick stays tick; everything else, known or not, is ohlcv.
[[nodiscard]] storage::UniversalRecordType normalize_record_type(
    const core::EnumOrText<storage::UniversalRecordType>& data_type) noexcept;

//! The market of a normalised exchange: bse for BSE, nse otherwise. Same errors as normalize_exchange.
[[nodiscard]] core::MarketId market_for_exchange(const core::EnumOrText<core::ExchangeId>& exchange_id);

//! Index for the six index names (NIFTY, SENSEX, NIFTY50, FINNIFTY, BANKNIFTY,
//! MIDCPNIFTY), future for an id ending in "FUT", equity otherwise.
[[nodiscard]] core::InstrumentType instrument_type_for_symbol(std::string_view symbol_id);

}  // namespace tav::providers::indian
