// trading/MarginCalculatorRegistry.hpp
//
// One calculator per supported model type; the fixed calculator serves both
// fixed types. "premium_only", "external_ruleset" and "custom" have none.
#pragma once

#include <map>
#include <memory>

#include "trading/MarginCalculator.hpp"

namespace tav::trading {

class MarginCalculatorRegistry {
public:
    MarginCalculatorRegistry();

    //! The calculator of the type, or nullptr.
    [[nodiscard]] const MarginCalculator* calculator_for(MarginModelType type) const noexcept;
    //! The requirement of the context profile's calculator. Throws
    //! UnsupportedMarginModelError "Margin model '{value}' requires an external
    //! or future calculator." and the calculator's errors.
    [[nodiscard]] MarginRequirement calculate(const MarginCalculationContext& context) const;

private:
    std::map<MarginModelType, std::shared_ptr<const MarginCalculator>> calculators_;
};

}  // namespace tav::trading
