// trading/ChargeCalculationContext.hpp
//
// Everything one cost calculation reads. Made with `make`, which applies the
// normalisation once (side and currency upper-cased); the calculators trust it.
//
// Of the instrument, product, policy and position value model only the ids
// are carried, for the record; no calculation reads them. The contract
// specification is reduced to the one figure a calculation reads: its
// multiplier (the per-unit financing basis).
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "core/Decimal.hpp"
#include "core/UtcTime.hpp"
#include "instruments/PositionQuantity.hpp"
#include "trading/ChargeProfile.hpp"
#include "trading/ChargeTiming.hpp"
#include "trading/FinancingProfile.hpp"
#include "trading/TaxProfile.hpp"

namespace tav::trading {

struct ChargeCalculationContext {
    std::string instrument;
    std::string trading_product;
    std::string trading_policy;
    instruments::PositionQuantity quantity;
    //! The contract specification's `contract_multiplier`.
    core::Decimal contract_multiplier{1};
    std::string position_value_model;
    //! "BUY" selects buy rules and the long rate; anything else the sell side.
    std::string side;
    ChargeTiming lifecycle_event = ChargeTiming::MANUAL;
    core::Decimal price;
    core::Decimal turnover;
    core::Decimal notional;
    std::string currency;
    //! Required: the rules of the charge calculation.
    std::shared_ptr<const ChargeProfile> charge_profile;
    std::shared_ptr<const TaxProfile> tax_profile;
    std::shared_ptr<const FinancingProfile> financing_profile;
    std::string trade_id;
    std::optional<core::UtcTime> timestamp;
    core::Decimal premium;
    core::Decimal margin_amount;

    //! The context with side and currency upper-cased; an empty charge profile
    //! "NONE" when none is given.
    [[nodiscard]] static ChargeCalculationContext make(ChargeCalculationContext fields);
};

}  // namespace tav::trading
