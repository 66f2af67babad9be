// trading/FinancingCalculator.hpp
//
// One period of overnight financing: amount = -(rate x basis x days), the
// product rounded half-up to the profile's precision before the sign turns.
// A positive rate is therefore a credit to the trader, a negative one a cost.
#pragma once

#include "core/UtcTime.hpp"
#include "trading/ChargeCalculationContext.hpp"
#include "trading/FinancingAccrual.hpp"

namespace tav::trading {

class FinancingCalculator {
public:
    //! Throws UnsupportedCostModelError "Financing model {value} is
    //! unsupported." and "Configured financing rate is required.".
    [[nodiscard]] FinancingAccrual calculate(const ChargeCalculationContext& context, core::UtcTime start,
                                             core::UtcTime end, int day_multiplier = 1) const;
};

}  // namespace tav::trading
