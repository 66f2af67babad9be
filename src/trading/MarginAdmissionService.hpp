// trading/MarginAdmissionService.hpp
//
// Compares a new requirement with the account's margin state. The first
// failing check decides: a requirement in another currency than the account
// state, a leveraged model under a policy without margin, a required margin
// (initial plus reserve) strictly above the free margin. It writes no message
// text; the trade engine adapter words the codes.
#pragma once

#include "instruments/TradingPolicy.hpp"
#include "trading/AccountMarginState.hpp"
#include "trading/MarginAdmissionDecision.hpp"
#include "trading/MarginRequirement.hpp"

namespace tav::trading {

class MarginAdmissionService {
public:
    //! Never throws for a business reason.
    [[nodiscard]] MarginAdmissionDecision evaluate(const MarginRequirement& requirement,
                                                   const AccountMarginState& state,
                                                   const instruments::TradingPolicy& policy) const;
};

}  // namespace tav::trading
