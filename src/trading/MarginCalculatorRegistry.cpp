// trading/MarginCalculatorRegistry.cpp
#include "trading/MarginCalculatorRegistry.hpp"

namespace tav::trading {

MarginCalculatorRegistry::MarginCalculatorRegistry() {
    using M = MarginModelType;
    calculators_[M::NONE] = std::make_shared<NoMarginCalculator>();
    calculators_[M::FULL_NOTIONAL] = std::make_shared<FullNotionalMarginCalculator>();
    calculators_[M::LEVERAGE_BASED] = std::make_shared<LeverageBasedMarginCalculator>();
    calculators_[M::PERCENTAGE_OF_NOTIONAL] = std::make_shared<PercentageMarginCalculator>();
    const auto fixed = std::make_shared<FixedMarginCalculator>();
    calculators_[M::FIXED_PER_UNIT] = fixed;
    calculators_[M::FIXED_PER_CONTRACT] = fixed;
}

const MarginCalculator* MarginCalculatorRegistry::calculator_for(MarginModelType type) const noexcept {
    const auto found = calculators_.find(type);
    return found != calculators_.end() ? found->second.get() : nullptr;
}

MarginRequirement MarginCalculatorRegistry::calculate(const MarginCalculationContext& context) const {
    if (const MarginCalculator* calculator = calculator_for(context.margin_profile().margin_model_type())) {
        return calculator->calculate(context);
    }
    // The base calculator refuses every model with the one message.
    return MarginCalculator().calculate(context);
}

}  // namespace tav::trading
