// trading/MarginTestSupport.hpp
//
// One traded operation for the margin tests: an instrument, its built-in
// product and policy, the resolved contract and the value model of a quantity
// at a price, kept alive together so a MarginOperation can refer to them.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "instruments/ContractSpecificationResolver.hpp"
#include "instruments/Instrument.hpp"
#include "instruments/TradingPolicyResolver.hpp"
#include "instruments/TradingProduct.hpp"
#include "instruments/default_trading_products.hpp"
#include "trading/MarginCalculationContext.hpp"
#include "trading/MarginOperation.hpp"

namespace tav::trading::margin_test {

inline instruments::Instrument nse_equity(std::string_view symbol = "RELIANCE") {
    instruments::InstrumentFields fields;
    fields.symbol = std::string(symbol);
    fields.market_id = core::MarketId::NSE;
    fields.exchange_id = core::ExchangeId::NSE;
    fields.instrument_type = core::InstrumentType::EQUITY;
    fields.currency = "INR";
    fields.timezone_name = "Asia/Kolkata";
    return instruments::Instrument(fields);
}

struct TradedOperation {
    instruments::Instrument instrument;
    instruments::TradingProduct product;
    instruments::TradingPolicy policy;
    instruments::ContractSpecification contract;
    instruments::PositionValueModel value_model;
    std::string direction;

    [[nodiscard]] MarginOperation operation() const {
        MarginOperation op;
        op.instrument = &instrument;
        op.trading_product = &product;
        op.trading_policy = &policy;
        op.contract_specification = &contract;
        op.position_value_model = &value_model;
        op.direction = direction;
        return op;
    }

    [[nodiscard]] MarginCalculationInputs inputs() const {
        MarginCalculationInputs in;
        in.instrument = &instrument;
        in.trading_product = &product;
        in.trading_policy = &policy;
        in.contract_specification = &contract;
        in.position_value_model = &value_model;
        return in;
    }
};

inline std::unique_ptr<TradedOperation> traded(const instruments::Instrument& instrument, std::string_view product_id,
                                               const instruments::QuantityInput& quantity,
                                               const instruments::PriceInput& price,
                                               std::string_view direction = "BUY") {
    auto product = instruments::default_trading_product_registry().get(product_id);
    auto policy = instruments::TradingPolicyResolver().resolve(instrument, product).policy;
    const instruments::ContractSpecificationResolver contracts;
    auto contract = contracts.resolve(instrument, product);
    auto value_model = contracts.value_model(instrument, product, quantity, price);
    return std::make_unique<TradedOperation>(TradedOperation{instrument, std::move(product), std::move(policy),
                                                             std::move(contract), std::move(value_model),
                                                             std::string(direction)});
}

}  // namespace tav::trading::margin_test
