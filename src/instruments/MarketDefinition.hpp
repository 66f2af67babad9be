// instruments/MarketDefinition.hpp
//
// Everything market-level in one value: identity, venue, session profile,
// calendar, rule set, instrument types, currency, precision and capabilities,
// and the registry that finds a market's definition.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/MarketIdentifiers.hpp"
#include "instruments/MarketCalendar.hpp"

namespace tav::instruments {

struct MarketDefinition {
    MarketDefinition(core::MarketId market_id_, std::string display_name_, core::ExchangeId exchange_id_,
                     std::string trading_session_, MarketCalendar calendar_, core::TradingRules trading_rules_,
                     std::vector<core::InstrumentType> supported_instrument_types_, core::CurrencyDefinition currency_,
                     core::PrecisionDefinition precision_, core::MarketCapabilities capabilities_ = {},
                     std::map<std::string, std::string> metadata_ = {});

    core::MarketId market_id;
    std::string display_name;
    core::ExchangeId exchange_id;
    std::string trading_session;  //!< the session profile's name
    MarketCalendar calendar;
    core::TradingRules trading_rules;
    std::vector<core::InstrumentType> supported_instrument_types;
    core::CurrencyDefinition currency;
    core::PrecisionDefinition precision;
    core::MarketCapabilities capabilities;
    std::map<std::string, std::string> metadata;

    [[nodiscard]] bool supports_instrument_type(core::InstrumentType type) const noexcept;
    //! Parsed strictly; a text that is no instrument type gives false.
    [[nodiscard]] bool supports_instrument_type(std::string_view type) const noexcept;
};

//! Market definitions by market id, in the order the ids were first registered.
class MarketDefinitionRegistry {
public:
    explicit MarketDefinitionRegistry(std::vector<MarketDefinition> definitions = {});

    //! Adds, or replaces the definition of the same market in its first position.
    void register_definition(MarketDefinition definition);
    //! The registered definition, or a new unknown-market definition. Never fails.
    [[nodiscard]] MarketDefinition get(core::MarketId market_id) const;
    //! The text is parsed leniently.
    [[nodiscard]] MarketDefinition get(std::string_view market_id) const;
    [[nodiscard]] const std::vector<MarketDefinition>& all() const noexcept { return definitions_; }

private:
    std::vector<MarketDefinition> definitions_;
};

[[nodiscard]] MarketDefinition forex_market_definition();
//! The NSE and BSE definitions hold the installed exchange calendars and fail
//! with the exchange-calendar errors when those are not installed.
[[nodiscard]] MarketDefinition nse_market_definition();
[[nodiscard]] MarketDefinition bse_market_definition();
[[nodiscard]] MarketDefinition us_stocks_market_definition();
[[nodiscard]] MarketDefinition crypto_market_definition();
[[nodiscard]] MarketDefinition futures_market_definition();
[[nodiscard]] MarketDefinition unknown_market_definition();
//! An always-open stand-in for a market whose rules are not modelled: calendar
//! and rules id "<market>_placeholder", precision 0.01, 1.0, 2, 0.
[[nodiscard]] MarketDefinition placeholder_market_definition(core::MarketId market_id, std::string display_name,
                                                             core::ExchangeId exchange_id, std::string trading_session,
                                                             std::vector<core::InstrumentType> supported_types,
                                                             std::string currency_code);
//! The seven built-in definitions: forex, nse, bse, us_stocks, crypto, futures, unknown.
[[nodiscard]] MarketDefinitionRegistry default_market_definition_registry();

}  // namespace tav::instruments
