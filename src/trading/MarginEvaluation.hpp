// trading/MarginEvaluation.hpp
//
// Everything the margin engine decided about one opening: the profile it
// resolved, the requirement (nothing when none could be computed), the account
// state it was measured against and the admission decision.
#pragma once

#include <optional>

#include "trading/AccountMarginState.hpp"
#include "trading/MarginAdmissionDecision.hpp"
#include "trading/MarginProfileResolution.hpp"
#include "trading/MarginRequirement.hpp"

namespace tav::trading {

struct MarginEvaluation {
    MarginProfileResolution profile_resolution;
    std::optional<MarginRequirement> requirement;
    AccountMarginState account_state;
    MarginAdmissionDecision decision;
};

}  // namespace tav::trading
