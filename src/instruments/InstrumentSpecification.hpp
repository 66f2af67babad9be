// instruments/InstrumentSpecification.hpp
//
// One instrument's contract as both the data side and the trading side read
// it. The text fields `instrument_type`, `market_type` and `exchange` carry a
// provider's asset class, market type and venue name as given; the typed ids
// carry the system's vocabulary, and the two may differ (a forex pair is
// "forex" and CURRENCY_PAIR).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Json.hpp"
#include "core/MarketIdentifiers.hpp"
#include "instruments/MarketCalendar.hpp"
#include "instruments/MarketDefinition.hpp"
#include "instruments/SymbolMetadata.hpp"

namespace tav::instruments {

//! The named kinds of specification. They add no fields; only the forex and
//! index kinds are built by the configuration reader.
enum class SpecificationKind { GENERAL, FOREX, STOCK, INDEX, CRYPTO, FUTURES };

struct InstrumentSpecification {
    SpecificationKind kind = SpecificationKind::GENERAL;
    std::string symbol;
    std::string instrument_type;  //!< the asset class text ("forex", "index", "metal", ...)
    std::string market_type;
    std::string exchange;  //!< the venue's display name
    std::string timezone_name = "UTC";
    MarketCalendar calendar = always_open_calendar();
    double tick_size = 0.0001;
    int price_precision = 5;
    double contract_size = 1.0;
    double lot_step = 1.0;
    double minimum_quantity = 1.0;
    std::string currency;  //!< the quote currency
    std::string default_session_template;
    std::optional<std::string> provider_symbol;
    std::string display_name;
    core::MarketId market_id = core::MarketId::UNKNOWN;
    core::ExchangeId exchange_id = core::ExchangeId::UNKNOWN;
    core::InstrumentType instrument_type_id = core::InstrumentType::UNKNOWN;
    int volume_precision = 2;
    std::vector<std::string> product_support;
    std::optional<MarketDefinition> market_definition;

    //! The zone of `timezone_name`. Throws ValueError "Unknown time zone '{name}'.".
    [[nodiscard]] const date::time_zone& timezone() const;
    [[nodiscard]] const std::string& calendar_id() const noexcept { return calendar.calendar_id(); }
    //! A new provider-neutral record of this symbol, with Dukascopy as its provider.
    [[nodiscard]] SymbolMetadata symbol_metadata() const;
    //! The instrument keys of tick-container metadata, in their fixed order.
    [[nodiscard]] core::Json vaza_metadata() const;
};

//! Specifications by upper-case symbol.
class InstrumentSpecificationRegistry {
public:
    explicit InstrumentSpecificationRegistry(std::vector<InstrumentSpecification> specifications = {});

    //! Keyed by the symbol in upper case (not trimmed); a later one replaces an earlier one.
    void register_specification(InstrumentSpecification specification);
    //! Looked up trimmed and in upper case; an unknown symbol gives the default
    //! specification for it, which is not registered. Never fails.
    [[nodiscard]] InstrumentSpecification get(std::string_view symbol) const;
    [[nodiscard]] bool contains(std::string_view symbol) const;
    [[nodiscard]] std::size_t size() const noexcept { return specifications_.size(); }

    //! `specification_from_config` of every entry of `config` (symbol -> entry), in order.
    [[nodiscard]] static InstrumentSpecificationRegistry from_dukascopy_config(const core::Json& config);

private:
    std::vector<std::pair<std::string, InstrumentSpecification>> specifications_;  // insertion order
};

//! Builds a specification from a provider's configuration entry (the symbol is
//! not normalised). Throws ValueError or TypeError for a number that does not convert.
[[nodiscard]] InstrumentSpecification specification_from_config(std::string_view symbol, const core::Json& entry);
//! The specification of a symbol nobody configured: always open, tick 0.0001 with precision 5.
[[nodiscard]] InstrumentSpecification default_specification(std::string_view symbol);
//! Decimals of the tick written with ten decimals, trailing zeros dropped (1e-11 gives 0).
[[nodiscard]] int price_precision_from_tick_size(double tick_size);
//! The quote currency a symbol's text implies, possibly empty.
[[nodiscard]] std::string currency_from_symbol(std::string_view symbol);

}  // namespace tav::instruments
