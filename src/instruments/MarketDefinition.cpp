// instruments/MarketDefinition.cpp
#include "instruments/MarketDefinition.hpp"

#include <algorithm>

#include "instruments/ExchangeCalendarResolver.hpp"

namespace tav::instruments {

using core::ExchangeId;
using core::InstrumentType;
using core::MarketCapability;
using core::MarketId;

MarketDefinition::MarketDefinition(MarketId market_id_, std::string display_name_, ExchangeId exchange_id_,
                                   std::string trading_session_, MarketCalendar calendar_,
                                   core::TradingRules trading_rules_,
                                   std::vector<InstrumentType> supported_instrument_types_,
                                   core::CurrencyDefinition currency_, core::PrecisionDefinition precision_,
                                   core::MarketCapabilities capabilities_, std::map<std::string, std::string> metadata_)
    : market_id(market_id_),
      display_name(std::move(display_name_)),
      exchange_id(exchange_id_),
      trading_session(std::move(trading_session_)),
      calendar(std::move(calendar_)),
      trading_rules(std::move(trading_rules_)),
      supported_instrument_types(std::move(supported_instrument_types_)),
      currency(std::move(currency_)),
      precision(precision_),
      capabilities(std::move(capabilities_)),
      metadata(std::move(metadata_)) {}

bool MarketDefinition::supports_instrument_type(InstrumentType type) const noexcept {
    return std::find(supported_instrument_types.begin(), supported_instrument_types.end(), type) !=
           supported_instrument_types.end();
}

bool MarketDefinition::supports_instrument_type(std::string_view type) const noexcept {
    const auto parsed = core::try_parse_enum<InstrumentType>(type);
    return parsed && supports_instrument_type(*parsed);
}

MarketDefinitionRegistry::MarketDefinitionRegistry(std::vector<MarketDefinition> definitions) {
    for (auto& definition : definitions) {
        register_definition(std::move(definition));
    }
}

void MarketDefinitionRegistry::register_definition(MarketDefinition definition) {
    for (auto& existing : definitions_) {
        if (existing.market_id == definition.market_id) {
            existing = std::move(definition);
            return;
        }
    }
    definitions_.push_back(std::move(definition));
}

MarketDefinition MarketDefinitionRegistry::get(MarketId market_id) const {
    for (const auto& definition : definitions_) {
        if (definition.market_id == market_id) {
            return definition;
        }
    }
    return unknown_market_definition();
}

MarketDefinition MarketDefinitionRegistry::get(std::string_view market_id) const {
    return get(core::parse_enum_lenient<MarketId>(market_id));
}

namespace {

constexpr const char* PLACEHOLDER_DESCRIPTION =
    "Placeholder contract only; market business rules are out of scope for IM-1.";

core::MarketCapabilities capability_set(std::initializer_list<MarketCapability> members) {
    core::MarketCapabilities capabilities;
    capabilities.supported = members;
    return capabilities;
}

core::MarketCapabilities placeholder_capabilities() {
    return capability_set({MarketCapability::CANDLE_REPLAY, MarketCapability::TRADING_SESSIONS,
                           MarketCapability::HOLIDAYS, MarketCapability::TIMEZONE_CONVERSION});
}

MarketDefinition indian_definition(MarketId market, std::string display_name, ExchangeId exchange,
                                   std::vector<InstrumentType> types, const char* calendar_id) {
    MarketDefinition definition = placeholder_market_definition(market, std::move(display_name), exchange,
                                                                "regular_cash_session", std::move(types), "INR");
    definition.calendar = resolved_exchange_calendar(calendar_id);
    return definition;
}

}  // namespace

MarketDefinition placeholder_market_definition(MarketId market_id, std::string display_name, ExchangeId exchange_id,
                                               std::string trading_session, std::vector<InstrumentType> supported_types,
                                               std::string currency_code) {
    const std::string id = std::string(core::enum_text(market_id)) + "_placeholder";
    return MarketDefinition(market_id, std::move(display_name), exchange_id, std::move(trading_session),
                            always_open_calendar(id), core::TradingRules(id, PLACEHOLDER_DESCRIPTION),
                            std::move(supported_types), core::CurrencyDefinition(std::move(currency_code)),
                            core::PrecisionDefinition{0.01, 1.0, 2, 0}, placeholder_capabilities());
}

MarketDefinition forex_market_definition() {
    return MarketDefinition(
        MarketId::FOREX, "Forex", ExchangeId::FOREX_VIRTUAL, "forex_utc_week", forex_calendar(),
        core::TradingRules("forex_default", "Compatibility rule-set for existing Forex replay behavior."),
        {InstrumentType::CURRENCY_PAIR}, core::CurrencyDefinition("USD", "US Dollar"),
        core::PrecisionDefinition{0.0001, 0.01, 5, 2},
        capability_set({MarketCapability::TICK_REPLAY, MarketCapability::CANDLE_REPLAY,
                        MarketCapability::FRACTIONAL_QUANTITY, MarketCapability::OVERNIGHT_POSITIONS,
                        MarketCapability::MARGIN_TRADING, MarketCapability::SHORT_SELLING,
                        MarketCapability::TRADING_SESSIONS, MarketCapability::HOLIDAYS,
                        MarketCapability::TIMEZONE_CONVERSION}),
        {{"compatibility_exchange", "OTC"}});
}

MarketDefinition nse_market_definition() {
    return indian_definition(MarketId::NSE, "NSE", ExchangeId::NSE,
                             {InstrumentType::EQUITY, InstrumentType::INDEX, InstrumentType::FUTURE,
                              InstrumentType::ETF},
                             "NSE_EQ");
}

MarketDefinition bse_market_definition() {
    return indian_definition(MarketId::BSE, "BSE", ExchangeId::BSE,
                             {InstrumentType::EQUITY, InstrumentType::INDEX, InstrumentType::ETF}, "BSE_EQ");
}

MarketDefinition us_stocks_market_definition() {
    return placeholder_market_definition(MarketId::US_STOCKS, "US Stocks", ExchangeId::NYSE, "provider_defined",
                                         {InstrumentType::EQUITY, InstrumentType::ETF}, "USD");
}

MarketDefinition crypto_market_definition() {
    return MarketDefinition(
        MarketId::CRYPTO, "Crypto", ExchangeId::CRYPTO_VENUE, "always_open", always_open_calendar("crypto_24x7"),
        core::TradingRules("crypto_placeholder", "Placeholder for future crypto rules."), {InstrumentType::CRYPTO},
        core::CurrencyDefinition("USD", "US Dollar"), core::PrecisionDefinition{0.01, 1e-08, 2, 8},
        capability_set({MarketCapability::TICK_REPLAY, MarketCapability::CANDLE_REPLAY,
                        MarketCapability::FRACTIONAL_QUANTITY, MarketCapability::OVERNIGHT_POSITIONS,
                        MarketCapability::TRADING_SESSIONS, MarketCapability::TIMEZONE_CONVERSION}));
}

MarketDefinition futures_market_definition() {
    return placeholder_market_definition(MarketId::FUTURES, "Futures", ExchangeId::CME, "provider_defined",
                                         {InstrumentType::FUTURE, InstrumentType::COMMODITY}, "USD");
}

MarketDefinition unknown_market_definition() {
    return MarketDefinition(MarketId::UNKNOWN, "Unknown", ExchangeId::UNKNOWN, "always_open", always_open_calendar(),
                            core::TradingRules("unknown", "No market-specific rules are configured."),
                            {InstrumentType::UNKNOWN}, core::CurrencyDefinition(""),
                            core::PrecisionDefinition{0.0001, 1.0, 5, 2});
}

MarketDefinitionRegistry default_market_definition_registry() {
    return MarketDefinitionRegistry({forex_market_definition(), nse_market_definition(), bse_market_definition(),
                                     us_stocks_market_definition(), crypto_market_definition(),
                                     futures_market_definition(), unknown_market_definition()});
}

}  // namespace tav::instruments
