// instruments/TradingProductValidator.hpp
//
// An informational hook over products: it reports what a product declares and
// how a quantity fares under the product's rules, and never rejects anything.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "instruments/Instrument.hpp"
#include "instruments/PositionQuantity.hpp"
#include "instruments/QuantityUnit.hpp"
#include "instruments/TradingProduct.hpp"

namespace tav::instruments {

struct ProductValidationObservation {
    std::string capability;  //!< the capability's value, or the text given
    bool supported = false;
    std::string product_id;
    std::string message;

    bool operator==(const ProductValidationObservation&) const = default;
};

struct QuantityValidationObservation {
    PositionQuantity quantity;
    PositionQuantity normalized_quantity;
    QuantityUnit unit = QuantityUnit::UNIT;
    std::string product_id;
    bool valid = false;
    std::string reason;

    bool operator==(const QuantityValidationObservation&) const = default;
};

class TradingProductValidator {
public:
    //! "{display_name} declares {capability} support." or "... does not declare
    //! {capability} support."; a text that names no capability (or none) is not supported.
    [[nodiscard]] ProductValidationObservation observe(const TradingProduct& product,
                                                       std::optional<std::string_view> capability) const;
    [[nodiscard]] ProductValidationObservation observe(const TradingProduct& product,
                                                       TradingProductCapability capability) const;
    //! The quantity validated under `quantity_specification_for(instrument)`.
    //! Throws the quantity errors for an input that is no quantity.
    [[nodiscard]] QuantityValidationObservation observe_quantity(const Instrument& instrument,
                                                                 const TradingProduct& product,
                                                                 const QuantityInput& quantity) const;
};

}  // namespace tav::instruments
