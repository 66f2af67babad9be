// trading/adapter/TradeOperationContext.hpp
//
// Everything resolved for one opening: what is traded under which product,
// policy and contract, the value of the requested quantity at the snapshot,
// the cost profiles, the execution and lifecycle policies and the
// account-currency conversion. The margin fields stay empty until the margin
// engine has evaluated the operation.
#pragma once

#include <memory>
#include <optional>

#include "instruments/ContractSpecification.hpp"
#include "instruments/CurrencyConversionResult.hpp"
#include "instruments/Instrument.hpp"
#include "instruments/PositionValueModel.hpp"
#include "instruments/QuantitySpecification.hpp"
#include "instruments/TradeRequest.hpp"
#include "instruments/TradingPolicy.hpp"
#include "instruments/TradingProduct.hpp"
#include "trading/ChargeProfile.hpp"
#include "trading/ExecutionPolicy.hpp"
#include "trading/FinancingProfile.hpp"
#include "trading/MarginOperation.hpp"
#include "trading/MarginProfile.hpp"
#include "trading/MarginRequirement.hpp"
#include "trading/PositionLifecyclePolicy.hpp"
#include "trading/TaxProfile.hpp"
#include "trading/adapter/MarketSnapshot.hpp"

namespace tav::trading {

struct TradeOperationContext {
    instruments::Instrument instrument;
    instruments::TradingProduct trading_product;
    instruments::TradingPolicy trading_policy;
    //! The product's quantity rules for the instrument (the product's own, else the instrument's).
    instruments::QuantitySpecification quantity_specification;
    instruments::ContractSpecification contract_specification;
    instruments::PositionValueModel position_value_model;
    MarketSnapshot snapshot;
    instruments::TradeRequest request;
    std::optional<MarginProfile> margin_profile;
    std::optional<MarginRequirement> margin_requirement;
    std::shared_ptr<const ChargeProfile> charge_profile;
    std::shared_ptr<const TaxProfile> tax_profile;
    std::shared_ptr<const FinancingProfile> financing_profile;
    std::optional<ExecutionPolicy> execution_policy;
    std::optional<PositionLifecyclePolicy> lifecycle_policy;
    std::optional<instruments::CurrencyConversionResult> account_conversion;

    //! What the margin engine reads of this operation; refers into the context.
    [[nodiscard]] MarginOperation margin_operation() const {
        MarginOperation operation;
        operation.instrument = &instrument;
        operation.trading_product = &trading_product;
        operation.trading_policy = &trading_policy;
        operation.contract_specification = &contract_specification;
        operation.position_value_model = &position_value_model;
        operation.direction = request.direction();
        operation.timestamp = snapshot.timestamp();
        return operation;
    }
};

}  // namespace tav::trading
