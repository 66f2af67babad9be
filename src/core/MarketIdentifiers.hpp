// core/MarketIdentifiers.hpp
//
// The closed vocabularies that name a market, an exchange and the kind of an
// instrument, and the small declarative records that describe a market's
// currency, precision, rule set and feature capabilities.
//
// The value texts are persisted (dataset metadata, universal records, replay
// instrument context, saved simulations) and exchanged with providers, so they
// are part of the file formats: never rename one. Several texts occur in more
// than one enumeration ("forex", "nse", "bse", "crypto", "unknown"); each
// enumeration is parsed on its own. They live in the kernel because market data
// storage needs them and may not depend on the instruments library.
#pragma once

#include <array>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/EnumText.hpp"

namespace tav::core {

//! The market an instrument or dataset belongs to (selects market definition and calendar).
enum class MarketId { FOREX, NSE, BSE, US_STOCKS, CRYPTO, FUTURES, INDIAN_INDICES, UNKNOWN };

//! The venue on which an instrument trades; `FOREX_VIRTUAL` stands for over-the-counter FX.
enum class ExchangeId { FOREX_VIRTUAL, NSE, BSE, NASDAQ, NYSE, CME, CRYPTO_VENUE, DUKASCOPY_CFD, UNKNOWN };

//! What kind of instrument it is.
enum class InstrumentType { CURRENCY_PAIR, EQUITY, INDEX, FUTURE, OPTION, CRYPTO, ETF, COMMODITY, UNKNOWN };

//! Features a market may offer. The flags describe only; nothing branches on them.
enum class MarketCapability {
    TICK_REPLAY,
    CANDLE_REPLAY,
    FRACTIONAL_QUANTITY,
    OVERNIGHT_POSITIONS,
    AUTO_SQUARE_OFF,
    CORPORATE_ACTIONS,
    EXPIRY,
    OPTIONS,
    FUTURES,
    MARGIN_TRADING,
    DELIVERY_TRADING,
    SHORT_SELLING,
    TRADING_SESSIONS,
    HOLIDAYS,
    TIMEZONE_CONVERSION,
};

template <>
struct EnumText<MarketId> {
    static constexpr std::string_view TYPE_NAME = "MarketId";
    static constexpr std::array<std::pair<MarketId, std::string_view>, 8> VALUES{{
        {MarketId::FOREX, "forex"},
        {MarketId::NSE, "nse"},
        {MarketId::BSE, "bse"},
        {MarketId::US_STOCKS, "us_stocks"},
        {MarketId::CRYPTO, "crypto"},
        {MarketId::FUTURES, "futures"},
        {MarketId::INDIAN_INDICES, "indian_indices"},
        {MarketId::UNKNOWN, "unknown"},
    }};
};

template <>
struct EnumText<ExchangeId> {
    static constexpr std::string_view TYPE_NAME = "ExchangeId";
    static constexpr std::array<std::pair<ExchangeId, std::string_view>, 9> VALUES{{
        {ExchangeId::FOREX_VIRTUAL, "forex"},
        {ExchangeId::NSE, "nse"},
        {ExchangeId::BSE, "bse"},
        {ExchangeId::NASDAQ, "nasdaq"},
        {ExchangeId::NYSE, "nyse"},
        {ExchangeId::CME, "cme"},
        {ExchangeId::CRYPTO_VENUE, "crypto"},
        {ExchangeId::DUKASCOPY_CFD, "dukascopy_cfd"},
        {ExchangeId::UNKNOWN, "unknown"},
    }};
};

template <>
struct EnumText<InstrumentType> {
    static constexpr std::string_view TYPE_NAME = "InstrumentType";
    static constexpr std::array<std::pair<InstrumentType, std::string_view>, 9> VALUES{{
        {InstrumentType::CURRENCY_PAIR, "currency_pair"},
        {InstrumentType::EQUITY, "equity"},
        {InstrumentType::INDEX, "index"},
        {InstrumentType::FUTURE, "future"},
        {InstrumentType::OPTION, "option"},
        {InstrumentType::CRYPTO, "crypto"},
        {InstrumentType::ETF, "etf"},
        {InstrumentType::COMMODITY, "commodity"},
        {InstrumentType::UNKNOWN, "unknown"},
    }};
};

template <>
struct EnumText<MarketCapability> {
    static constexpr std::string_view TYPE_NAME = "MarketCapability";
    static constexpr std::array<std::pair<MarketCapability, std::string_view>, 15> VALUES{{
        {MarketCapability::TICK_REPLAY, "tick_replay"},
        {MarketCapability::CANDLE_REPLAY, "candle_replay"},
        {MarketCapability::FRACTIONAL_QUANTITY, "fractional_quantity"},
        {MarketCapability::OVERNIGHT_POSITIONS, "overnight_positions"},
        {MarketCapability::AUTO_SQUARE_OFF, "auto_square_off"},
        {MarketCapability::CORPORATE_ACTIONS, "corporate_actions"},
        {MarketCapability::EXPIRY, "expiry"},
        {MarketCapability::OPTIONS, "options"},
        {MarketCapability::FUTURES, "futures"},
        {MarketCapability::MARGIN_TRADING, "margin_trading"},
        {MarketCapability::DELIVERY_TRADING, "delivery_trading"},
        {MarketCapability::SHORT_SELLING, "short_selling"},
        {MarketCapability::TRADING_SESSIONS, "trading_sessions"},
        {MarketCapability::HOLIDAYS, "holidays"},
        {MarketCapability::TIMEZONE_CONVERSION, "timezone_conversion"},
    }};
};

//! A market's currency. `code` may be empty for an unknown market.
struct CurrencyDefinition {
    explicit CurrencyDefinition(std::string code_, std::string display_name_ = {}, int precision_ = 2)
        : code(std::move(code_)), display_name(std::move(display_name_)), precision(precision_) {}

    std::string code;
    std::string display_name;
    int precision = 2;

    bool operator==(const CurrencyDefinition&) const = default;
};

//! Smallest price and quantity steps and their decimals. No defaults on purpose.
struct PrecisionDefinition {
    double tick_size;
    double lot_size;
    int price_precision;
    int volume_precision;

    bool operator==(const PrecisionDefinition&) const = default;
};

//! Names a rule set that later rule engines resolve; carries no rules itself.
struct TradingRules {
    explicit TradingRules(std::string rules_id_, std::string description_ = {}, bool supports_leverage_ = true,
                          std::vector<std::string> supported_order_types_ = {},
                          std::map<std::string, std::string> metadata_ = {})
        : rules_id(std::move(rules_id_)),
          description(std::move(description_)),
          supports_leverage(supports_leverage_),
          supported_order_types(std::move(supported_order_types_)),
          metadata(std::move(metadata_)) {}

    std::string rules_id;
    std::string description;
    bool supports_leverage = true;
    std::vector<std::string> supported_order_types;
    std::map<std::string, std::string> metadata;

    bool operator==(const TradingRules&) const = default;
};

//! The capability set of a market.
struct MarketCapabilities {
    std::set<MarketCapability> supported;
    std::map<std::string, std::string> metadata;

    //! Whether `capability` is in `supported`. Never fails.
    [[nodiscard]] bool supports(MarketCapability capability) const noexcept;
    //! The text is parsed strictly; one that names no capability gives false. Never fails.
    [[nodiscard]] bool supports(std::string_view capability) const noexcept;

    bool operator==(const MarketCapabilities&) const = default;
};

}  // namespace tav::core
