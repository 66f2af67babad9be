// instruments/ContractSpecificationResolver.cpp
#include "instruments/ContractSpecificationResolver.hpp"

#include "core/Errors.hpp"
#include "instruments/contract_metadata_enrichment.hpp"
#include "instruments/contract_specifications.hpp"
#include "instruments/registry_ids.hpp"
#include "instruments/stored_form_values.hpp"

namespace tav::instruments {

using core::Json;

ContractSpecification ContractSpecificationResolver::resolve(
    const Instrument& instrument, const TradingProduct* trading_product,
    const QuantitySpecification* /*quantity_specification*/) const {
    const Json& metadata = instrument.contract_metadata();
    if (const Json* stored = core::find_key(metadata, "contract_specification");
        stored != nullptr && stored->is_object()) {
        return ContractSpecification::from_dict(*stored);
    }
    const std::string product_id =
        trading_product != nullptr ? normalize_registry_id(trading_product->product_id()) : "";
    const std::string& symbol = instrument.symbol();
    const std::string& currency = instrument.currency();
    const QuantityUnit unit = instrument.quantity_unit();
    if (unit == QuantityUnit::LOT &&
        (product_id.starts_with("CFD") || is_cfd_asset_class(core::find_key(metadata, "asset_class")) ||
         !stored_text(core::find_key(metadata, "contract_specification_id")).empty())) {
        return cfd_lot_contract_specification(symbol, currency, metadata);
    }
    if (unit == QuantityUnit::LOT || product_id.starts_with("FOREX")) {
        return forex_contract_specification(symbol, currency, metadata);
    }
    switch (unit) {
        case QuantityUnit::SHARE:
            return share_contract_specification(symbol, currency, metadata);
        case QuantityUnit::CONTRACT:
            return futures_contract_specification(symbol, currency, metadata);
        case QuantityUnit::COIN:
            return crypto_contract_specification(symbol, currency, metadata);
        default:
            return unit_contract_specification(symbol, currency, metadata);
    }
}

PositionValueModel ContractSpecificationResolver::value_model(
    const Instrument& instrument, const TradingProduct* trading_product, const QuantityInput& quantity,
    const PriceInput& market_price, const QuantitySpecification* quantity_specification) const {
    ContractSpecification specification = resolve(instrument, trading_product, quantity_specification);
    const PositionQuantity checked(quantity);
    const std::string price_text = market_price.text();
    const auto price = market_price.try_decimal();
    if (!price) {
        throw core::ValueError("Invalid decimal value: '" + price_text + "'");
    }

    PositionExposure exposure;
    exposure.notional_metadata = Json{{"quantity", checked.to_persistence_value()},
                                      {"contract_multiplier", specification.multiplier_text()},
                                      {"market_price", price_text},
                                      {"calculation_policy", "metadata_only"}};
    exposure.exposure_currency = instrument.currency();
    exposure.exposure_precision = specification.contract_precision();
    exposure.display_format = stored_text(core::find_key(specification.display_metadata(), "display_format"));
    exposure.display_metadata = specification.display_metadata();
    Json display = specification.display_metadata();
    return PositionValueModel(checked, std::move(specification), *price, instrument.currency(), std::move(exposure),
                              std::move(display));
}

}  // namespace tav::instruments
