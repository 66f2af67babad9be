// instruments/ContractSpecificationResolver.hpp
//
// Picks the contract specification of an instrument under a trading product,
// first match wins:
//   1. a full specification stored under the contract metadata's
//      "contract_specification" (read with `from_dict`);
//   2. a lot instrument that is a CFD: the product id starts with "CFD", the
//      metadata's "asset_class" is cfd, metal, energy or commodity, or the
//      metadata names a "contract_specification_id": the CFD lot contract;
//   3. any other lot instrument, or a product whose id starts with "FOREX":
//      the forex contract;
//   4. by quantity unit: shares, futures contracts, coins, and plain units for
//      the rest.
// The quantity rules never change the choice. The resolver keeps no state.
#pragma once

#include "instruments/ContractSpecification.hpp"
#include "instruments/Instrument.hpp"
#include "instruments/PositionValueModel.hpp"
#include "instruments/PriceInput.hpp"
#include "instruments/QuantitySpecification.hpp"
#include "instruments/TradingProduct.hpp"

namespace tav::instruments {

class ContractSpecificationResolver {
public:
    //! A missing product counts as an empty product id. Throws the factory and
    //! `from_dict` errors of the chosen specification.
    [[nodiscard]] ContractSpecification resolve(const Instrument& instrument, const TradingProduct* trading_product,
                                                const QuantitySpecification* quantity_specification = nullptr) const;
    [[nodiscard]] ContractSpecification resolve(const Instrument& instrument, const TradingProduct& trading_product,
                                                const QuantitySpecification* quantity_specification = nullptr) const {
        return resolve(instrument, &trading_product, quantity_specification);
    }

    //! The value inputs of `quantity` at `market_price`. Throws the `resolve`
    //! errors, "Invalid decimal value: '{text}'" for a price that is no finite
    //! decimal number, and the quantity errors.
    [[nodiscard]] PositionValueModel value_model(const Instrument& instrument, const TradingProduct* trading_product,
                                                 const QuantityInput& quantity, const PriceInput& market_price,
                                                 const QuantitySpecification* quantity_specification = nullptr) const;
    [[nodiscard]] PositionValueModel value_model(const Instrument& instrument, const TradingProduct& trading_product,
                                                 const QuantityInput& quantity, const PriceInput& market_price,
                                                 const QuantitySpecification* quantity_specification = nullptr) const {
        return value_model(instrument, &trading_product, quantity, market_price, quantity_specification);
    }
};

}  // namespace tav::instruments
