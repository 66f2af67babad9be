// instruments/TradingProductValidator.cpp
#include "instruments/TradingProductValidator.hpp"

#include "instruments/QuantityNormalizer.hpp"

namespace tav::instruments {

namespace {

ProductValidationObservation observation(const TradingProduct& product, std::string capability, bool supported) {
    ProductValidationObservation result;
    result.message = product.display_name() + (supported ? " declares " : " does not declare ") + capability +
                     " support.";
    result.capability = std::move(capability);
    result.supported = supported;
    result.product_id = product.product_id();
    return result;
}

}  // namespace

ProductValidationObservation TradingProductValidator::observe(const TradingProduct& product,
                                                              std::optional<std::string_view> capability) const {
    const std::string text(capability.value_or(std::string_view{}));
    if (const auto member = core::try_parse_enum<TradingProductCapability>(text)) {
        return observe(product, *member);
    }
    return observation(product, text, false);
}

ProductValidationObservation TradingProductValidator::observe(const TradingProduct& product,
                                                              TradingProductCapability capability) const {
    return observation(product, std::string(core::enum_text(capability)), product.supports(capability));
}

QuantityValidationObservation TradingProductValidator::observe_quantity(const Instrument& instrument,
                                                                        const TradingProduct& product,
                                                                        const QuantityInput& quantity) const {
    const auto result = QuantityNormalizer(product.quantity_specification_for(instrument)).validate(quantity);
    QuantityValidationObservation observed;
    observed.quantity = result.quantity;
    observed.normalized_quantity = result.normalized;
    observed.unit = instrument.quantity_unit();
    observed.product_id = product.product_id();
    observed.valid = result.is_valid;
    observed.reason = result.reason;
    return observed;
}

}  // namespace tav::instruments
