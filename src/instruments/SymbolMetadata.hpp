// instruments/SymbolMetadata.hpp
//
// One symbol described apart from any single provider; shared by the replay
// context, the symbol registry and the providers.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/MarketIdentifiers.hpp"
#include "instruments/MarketDefinition.hpp"

namespace tav::instruments {

struct SymbolMetadata {
    std::string symbol;
    std::string internal_identifier;
    std::string display_name;
    core::MarketId market_id = core::MarketId::UNKNOWN;
    core::ExchangeId exchange_id = core::ExchangeId::UNKNOWN;
    std::string currency;
    core::InstrumentType instrument_type = core::InstrumentType::UNKNOWN;
    double tick_size = 0.0;
    double lot_size = 0.0;
    std::string trading_session;   //!< session profile name
    std::string trading_calendar;  //!< calendar id
    int price_precision = 0;
    int volume_precision = 0;
    std::string description;
    std::vector<std::string> product_support;
    std::string preferred_provider;
    std::string provider_symbol;
    std::map<std::string, std::string> provider_symbols;
    std::map<std::string, std::vector<std::string>> provider_aliases;
    std::map<std::string, std::map<std::string, std::string>> provider_metadata;
    std::string provider_specific_id;
    std::vector<std::string> search_keywords;
    std::string status = "active";
    std::optional<MarketDefinition> market_definition;
    std::map<std::string, std::string> metadata;
};

}  // namespace tav::instruments
