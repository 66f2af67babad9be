// instruments/TradingProductResolver.cpp
#include "instruments/TradingProductResolver.hpp"

#include <algorithm>
#include <optional>

#include "instruments/ReplayInstrumentContext.hpp"
#include "instruments/contract_metadata_enrichment.hpp"
#include "instruments/default_trading_products.hpp"
#include "instruments/registry_ids.hpp"
#include "instruments/stored_form_values.hpp"

namespace tav::instruments {

using core::InstrumentType;
using core::Json;
using core::MarketId;

namespace {

struct RequestedId {
    std::string id;
    std::string_view source;
};

//! A member that holds something (not null, 0, "" or an empty container), as text.
std::optional<std::string> trading_product_resolver_present_text(const Json& object, std::string_view key) {
    if (!object.is_object() || !stored_flag(object, key, false)) {
        return std::nullopt;
    }
    return stored_text(core::find_key(object, key));
}

std::optional<std::string> product_id_in(const Json* source, bool is_account) {
    if (source == nullptr) {
        return std::nullopt;
    }
    if (auto id = trading_product_resolver_present_text(*source, "trading_product_id")) {
        return id;
    }
    if (auto id = trading_product_resolver_present_text(*source, "product_id")) {
        return id;
    }
    return is_account ? trading_product_resolver_present_text(*source, "preferred_trading_product_id") : std::nullopt;
}

std::optional<RequestedId> requested_id(const ProductResolutionSources& sources) {
    if (auto id = product_id_in(sources.configuration, false)) {
        return RequestedId{std::move(*id), PRODUCT_SOURCE_CONFIGURATION};
    }
    if (sources.replay_context != nullptr) {
        if (auto id = product_id_in(&sources.replay_context->metadata(), false)) {
            return RequestedId{std::move(*id), PRODUCT_SOURCE_REPLAY_CONTEXT};
        }
    }
    if (auto id = product_id_in(sources.account, true)) {
        return RequestedId{std::move(*id), PRODUCT_SOURCE_ACCOUNT};
    }
    return std::nullopt;
}

std::string_view trading_product_resolver_alias_of(std::string_view normalized_id) {
    for (const auto& [legacy, product] : TradingProductResolver::LEGACY_ALIASES) {
        if (legacy == normalized_id) {
            return product;
        }
    }
    return normalized_id;
}

std::string instrument_kind_text(const Instrument& instrument) {
    return std::string(core::enum_text(instrument.market_id())) + "/" +
           std::string(core::enum_text(instrument.instrument_type()));
}

bool is_equity_kind(InstrumentType type) { return type == InstrumentType::EQUITY || type == InstrumentType::ETF; }

}  // namespace

TradingProductResolver::TradingProductResolver() : registry_(default_trading_product_registry()) {}

TradingProductResolver::TradingProductResolver(TradingProductRegistry registry) : registry_(std::move(registry)) {}

std::string TradingProductResolver::default_product_id(const Instrument& instrument) {
    const Json& contract = instrument.contract_metadata();
    const std::string contract_id = stored_text(core::find_key(contract, "contract_specification_id"));
    const MarketId market = instrument.market_id();
    const InstrumentType type = instrument.instrument_type();
    if (type == InstrumentType::COMMODITY || is_cfd_asset_class(core::find_key(contract, "asset_class")) ||
        (!contract_id.empty() && !contract_id.starts_with("FOREX"))) {
        return "CFD_STANDARD";
    }
    if (market == MarketId::FOREX) {
        return "FOREX_STANDARD";
    }
    if (market == MarketId::NSE && is_equity_kind(type)) {
        return "NSE_DELIVERY";
    }
    if (market == MarketId::BSE && is_equity_kind(type)) {
        return "BSE_DELIVERY";
    }
    if (market == MarketId::CRYPTO && type == InstrumentType::CRYPTO) {
        return "CRYPTO_SPOT";
    }
    if (market == MarketId::FUTURES || type == InstrumentType::FUTURE) {
        return "FUTURES_CONTRACT";
    }
    if (market == MarketId::US_STOCKS && (is_equity_kind(type) || type == InstrumentType::INDEX)) {
        return "US_STOCKS_CFD";
    }
    throw UnknownTradingProductError("No default trading product exists for " + instrument_kind_text(instrument) +
                                     ".");
}

TradingProductResolution TradingProductResolver::resolve(const Instrument& instrument,
                                                         const ProductResolutionSources& sources) const {
    std::string product_id;
    std::string source;
    std::string migrated_from;
    if (const auto requested = requested_id(sources)) {
        const std::string normalized = normalize_registry_id(requested->id);
        product_id = std::string(trading_product_resolver_alias_of(normalized));
        if (product_id != normalized) {
            migrated_from = normalized;
        }
        source = std::string(requested->source);
    } else {
        product_id = default_product_id(instrument);
        source = std::string(PRODUCT_SOURCE_MARKET_DEFAULT);
    }
    const TradingProduct& product = registry_.get(product_id);
    if (!product.is_compatible(instrument)) {
        throw TradingProductCompatibilityError("Trading product " + product.product_id() +
                                               " is not compatible with " + instrument_kind_text(instrument) + ".");
    }
    return TradingProductResolution{instrument, product, std::move(source), std::move(migrated_from)};
}

TradingProductResolution TradingProductResolver::restore(const Instrument& instrument, const Json& payload) const {
    const auto legacy_default = [&] {
        TradingProductResolution resolution = resolve(instrument);
        resolution.source = std::string(PRODUCT_SOURCE_LEGACY_SAVE_DEFAULT);
        resolution.migrated_from = std::string(MISSING_PRODUCT_METADATA);
        return resolution;
    };
    if (!payload.is_object() || payload.empty()) {
        return legacy_default();
    }
    const Json* product_entry = core::find_key(payload, "product");
    const Json& product_data = product_entry != nullptr && product_entry->is_object() ? *product_entry : payload;
    const std::string saved_id =
        trading_product_resolver_present_text(product_data, "product_id").value_or(trading_product_resolver_present_text(payload, "trading_product_id").value_or(""));
    if (saved_id.empty()) {
        return legacy_default();
    }
    const Json configuration{{"trading_product_id", saved_id}};
    ProductResolutionSources sources;
    sources.configuration = &configuration;
    TradingProductResolution resolution = resolve(instrument, sources);
    const std::string saved_version = trading_product_resolver_present_text(product_data, "version")
                                          .value_or(trading_product_resolver_present_text(payload, "trading_product_version").value_or(""));
    if (!saved_version.empty() && saved_version != resolution.product.version()) {
        throw TradingProductVersionError("Trading product " + resolution.product.product_id() + " version '" +
                                         saved_version + "' cannot be restored with installed version '" +
                                         resolution.product.version() + "'.");
    }
    resolution.source = std::string(PRODUCT_SOURCE_SAVED_PRODUCT);
    return resolution;
}

}  // namespace tav::instruments
