// trading/ChargeCalculationContext.cpp
#include "trading/ChargeCalculationContext.hpp"

#include <utility>

#include "trading/cost_money.hpp"

namespace tav::trading {

ChargeCalculationContext ChargeCalculationContext::make(ChargeCalculationContext c) {
    c.side = upper_text(c.side);
    c.currency = upper_text(c.currency);
    if (!c.charge_profile) {
        ChargeProfile none;
        none.charge_profile_id = "NONE";
        c.charge_profile = std::make_shared<const ChargeProfile>(ChargeProfile::create(std::move(none)));
    }
    return c;
}

}  // namespace tav::trading
