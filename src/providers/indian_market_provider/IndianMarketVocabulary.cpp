// providers/indian_market_provider/IndianMarketVocabulary.cpp

#include "providers/indian_market_provider/IndianMarketVocabulary.hpp"

#include <array>
#include <string>

#include "core/Errors.hpp"
#include "instruments/CanonicalSymbol.hpp"

namespace tav::providers::indian {

core::ExchangeId normalize_exchange(const core::EnumOrText<core::ExchangeId>& exchange_id) {
    const auto member = exchange_id.member();
    if (!member) {
        return core::ExchangeId::NSE;
    }
    if (*member != core::ExchangeId::NSE && *member != core::ExchangeId::BSE) {
        throw core::KeyError("Unsupported Indian exchange: " + std::string(exchange_id.text()));
    }
    return *member;
}

storage::UniversalRecordType normalize_record_type(
    const core::EnumOrText<storage::UniversalRecordType>& data_type) noexcept {
    return data_type.member() == storage::UniversalRecordType::TICK ? storage::UniversalRecordType::TICK
                                                                     : storage::UniversalRecordType::OHLCV;
}

core::MarketId market_for_exchange(const core::EnumOrText<core::ExchangeId>& exchange_id) {
    return normalize_exchange(exchange_id) == core::ExchangeId::BSE ? core::MarketId::BSE : core::MarketId::NSE;
}

core::InstrumentType instrument_type_for_symbol(std::string_view symbol_id) {
    static constexpr std::array<std::string_view, 6> INDEX_NAMES{"NIFTY",    "SENSEX",    "NIFTY50",
                                                                 "FINNIFTY", "BANKNIFTY", "MIDCPNIFTY"};
    const std::string id = instruments::normalize_symbol_id(symbol_id);
    for (const auto name : INDEX_NAMES) {
        if (id == name) {
            return core::InstrumentType::INDEX;
        }
    }
    if (id.ends_with("FUT")) {
        return core::InstrumentType::FUTURE;
    }
    return core::InstrumentType::EQUITY;
}

}  // namespace tav::providers::indian
