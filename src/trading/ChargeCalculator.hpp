// trading/ChargeCalculator.hpp
//
// Charges of one event under the context's charge profile. Rules are taken in
// stored order; each applying rule gives one component, rounded on its own
// (component first, half-up); totals are exact sums of the rounded amounts.
// A percentage-of-brokerage or -of-components rule sees only the components
// computed before it.
#pragma once

#include <span>

#include "trading/ChargeBreakdown.hpp"
#include "trading/ChargeCalculationContext.hpp"
#include "trading/ChargeRule.hpp"

namespace tav::trading {

class ChargeCalculator {
public:
    //! Throws CurrencyConversionRequiredError (profile currency against the
    //! context's) and UnsupportedCostModelError "Charge basis {value} is unsupported.".
    [[nodiscard]] ChargeBreakdown calculate_charges(const ChargeCalculationContext& context) const;
};

//! Whether the rule applies to the context's side and event.
[[nodiscard]] bool charge_rule_applies(const ChargeRule& rule, const ChargeCalculationContext& context) noexcept;

//! The component of one applying rule, given the components computed before
//! it (`earlier`, then `prior`).
[[nodiscard]] ChargeComponent compute_charge_component(const ChargeRule& rule, const ChargeCalculationContext& context,
                                                       std::span<const ChargeComponent> earlier,
                                                       std::span<const ChargeComponent> prior);

}  // namespace tav::trading
