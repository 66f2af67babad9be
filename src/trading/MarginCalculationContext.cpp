// trading/MarginCalculationContext.cpp
#include "trading/MarginCalculationContext.hpp"

#include <algorithm>
#include <cctype>

#include "trading/MarginErrors.hpp"

namespace tav::trading {

namespace {

std::string upper(std::string_view text) {
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return result;
}

}  // namespace

MarginCalculationContext::MarginCalculationContext(const MarginCalculationInputs& inputs,
                                                   const instruments::QuantityInput& quantity,
                                                   MarginProfile margin_profile, const MarginValueInput& market_price,
                                                   std::string_view direction, std::string_view account_currency,
                                                   std::optional<core::UtcTime> calculation_timestamp,
                                                   std::string trade_id,
                                                   const MarginValueInput& account_conversion_rate)
    : inputs_(inputs),
      quantity_(quantity),
      margin_profile_(std::move(margin_profile)),
      market_price_(decimal_value(market_price)),
      direction_(upper(direction)),
      account_currency_(upper(account_currency)),
      calculation_timestamp_(calculation_timestamp),
      trade_id_(std::move(trade_id)),
      account_conversion_rate_(decimal_value(account_conversion_rate)) {
    if (account_conversion_rate_.sign() <= 0) {
        throw MarginError("Account-currency conversion rate must be positive.");
    }
    if (inputs_.contract_specification != nullptr) {
        contract_multiplier_ = inputs_.contract_specification->contract_multiplier();
    }
}

core::Decimal MarginCalculationContext::notional() const {
    return quantity_.amount() * contract_multiplier_ * market_price_ * account_conversion_rate_;
}

}  // namespace tav::trading
