// trading/TaxCalculator.hpp
//
// Taxes of one event under the context's tax profile, given the event's
// charges: a tax rule's percentage-of-components basis sees every charge
// component, then the tax components computed before it.
#pragma once

#include "trading/ChargeBreakdown.hpp"
#include "trading/ChargeCalculationContext.hpp"
#include "trading/TaxBreakdown.hpp"

namespace tav::trading {

class TaxCalculator {
public:
    //! An empty breakdown "NONE" version "1" without a tax profile. Throws as
    //! the charge calculation does.
    [[nodiscard]] TaxBreakdown calculate_taxes(const ChargeCalculationContext& context,
                                               const ChargeBreakdown& charges) const;
};

}  // namespace tav::trading
