// instruments/TradingProductResolver.hpp
//
// Decides which trading product applies to an instrument. A product id is
// looked for in the configuration, then in the replay context's metadata, then
// in the account's product preferences; an old id is mapped through the legacy
// alias table; with nothing requested the instrument's market decides. The
// chosen product must be compatible with the instrument. A saved product is
// restored by id, and its saved version must be the installed one.
//
// The resolver holds only its registry, so a failure changes nothing in it.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <utility>

#include "core/Json.hpp"
#include "instruments/Instrument.hpp"
#include "instruments/TradingProductErrors.hpp"
#include "instruments/TradingProductRegistry.hpp"
#include "instruments/TradingProductResolution.hpp"

namespace tav::instruments {

class ReplayInstrumentContext;

//! Where a requested product id may come from; each source is optional. Every
//! source is asked for "trading_product_id", then "product_id"; the account
//! also for "preferred_trading_product_id".
struct ProductResolutionSources {
    //! An explicit choice (set-up form, restore): a JSON object.
    const core::Json* configuration = nullptr;
    //! Read through its `metadata()`.
    const ReplayInstrumentContext* replay_context = nullptr;
    //! The account's product preferences: a JSON object.
    const core::Json* account = nullptr;
};

class TradingProductResolver {
public:
    //! Old product ids (normalised) and the products they now name.
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 9> LEGACY_ALIASES{{
        {"", ""},
        {"FOREX", "FOREX_STANDARD"},
        {"STANDARD", "FOREX_STANDARD"},
        {"FOREX_DEFAULT", "FOREX_STANDARD"},
        {"INDIAN_DELIVERY", "NSE_DELIVERY"},
        {"CASH_DELIVERY", "NSE_DELIVERY"},
        {"DELIVERY", "NSE_DELIVERY"},
        {"INTRADAY", "NSE_MIS"},
        {"MIS", "NSE_MIS"},
    }};

    //! Over a new default registry.
    TradingProductResolver();
    explicit TradingProductResolver(TradingProductRegistry registry);

    [[nodiscard]] const TradingProductRegistry& registry() const noexcept { return registry_; }

    //! Throws UnknownTradingProductError for an unknown id or an instrument
    //! without a market default, and TradingProductCompatibilityError "Trading
    //! product {product_id} is not compatible with {market_id}/{instrument_type}.".
    [[nodiscard]] TradingProductResolution resolve(const Instrument& instrument,
                                                   const ProductResolutionSources& sources = {}) const;
    //! From the saved "trading_product" form, or an object of
    //! "trading_product_id" and "trading_product_version"; null or an empty
    //! object gives the market default. Throws the `resolve` errors and
    //! TradingProductVersionError "Trading product {product_id} version
    //! '{saved_version}' cannot be restored with installed version '{installed_version}'.".
    [[nodiscard]] TradingProductResolution restore(const Instrument& instrument, const core::Json& payload) const;

    //! The product an instrument gets when none is requested. Throws
    //! UnknownTradingProductError "No default trading product exists for {market_id}/{instrument_type}.".
    [[nodiscard]] static std::string default_product_id(const Instrument& instrument);

private:
    TradingProductRegistry registry_;
};

}  // namespace tav::instruments
