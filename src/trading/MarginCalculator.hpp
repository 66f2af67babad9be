// trading/MarginCalculator.hpp
//
// The calculators that turn one operation into a margin requirement, one per
// family of model types. Each supplies only the unrounded initial (and, where
// it differs, maintenance) amount; the base class composes the requirement the
// same way for all of them: half-up rounding to the profile's precision, the
// effective leverage, no reserve, the notional reference, and the calculation
// and display metadata.
#pragma once

#include <optional>

#include "core/Decimal.hpp"
#include "trading/MarginCalculationContext.hpp"
#include "trading/MarginRequirement.hpp"

namespace tav::trading {

class MarginCalculator {
public:
    virtual ~MarginCalculator() = default;

    //! The base supports no model: UnsupportedMarginModelError "Margin model
    //! '{value}' requires an external or future calculator.".
    [[nodiscard]] virtual MarginRequirement calculate(const MarginCalculationContext& context) const;

protected:
    //! The requirement of an unrounded initial amount and an optional unrounded
    //! maintenance amount (the rounded initial when absent).
    [[nodiscard]] static MarginRequirement compose(const MarginCalculationContext& context,
                                                   const core::Decimal& initial,
                                                   const std::optional<core::Decimal>& maintenance);
};

//! "none": nothing is needed.
class NoMarginCalculator final : public MarginCalculator {
public:
    [[nodiscard]] MarginRequirement calculate(const MarginCalculationContext& context) const override;
};

//! "full_notional": the whole notional.
class FullNotionalMarginCalculator final : public MarginCalculator {
public:
    [[nodiscard]] MarginRequirement calculate(const MarginCalculationContext& context) const override;
};

//! "leverage_based": the notional times the leverage's calculation factor (the
//! factor first, then the product: never the notional divided by the
//! multiplier). Maintenance at the maintenance rate when the profile has one.
//! Throws InvalidMarginProfileError "Leverage-based calculation requires leverage.".
class LeverageBasedMarginCalculator final : public MarginCalculator {
public:
    [[nodiscard]] MarginRequirement calculate(const MarginCalculationContext& context) const override;
};

//! "percentage_of_notional": the notional at the initial rate, maintenance at
//! the maintenance rate (else the initial one). Throws
//! InvalidMarginProfileError "Percentage calculation requires a rate.".
class PercentageMarginCalculator final : public MarginCalculator {
public:
    [[nodiscard]] MarginRequirement calculate(const MarginCalculationContext& context) const override;
};

//! "fixed_per_unit" (amount × quantity × contract multiplier) and
//! "fixed_per_contract" (amount × quantity). The amount is read as money of
//! the account currency, so no conversion applies. Throws
//! InvalidMarginProfileError "Fixed calculation requires an amount.".
class FixedMarginCalculator final : public MarginCalculator {
public:
    [[nodiscard]] MarginRequirement calculate(const MarginCalculationContext& context) const override;
};

}  // namespace tav::trading
