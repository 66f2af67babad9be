// trading/MarginReconciliationResult.hpp
//
// A saved session's margin figures checked against the state rebuilt from its
// allocations. The allocations are the authority; the saved figures only tell
// whether something drifted.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "core/Json.hpp"
#include "trading/AccountMarginState.hpp"

namespace tav::trading {

struct MarginReconciliationResult {
    AccountMarginState reconstructed_state;
    bool matches_persisted = true;
    //! The mismatching keys, in comparison order.
    std::vector<std::string> discrepancies;
    std::string authority = "per_trade_allocations";
};

//! Rebuilds the state (without a timestamp) and compares "used_initial_margin",
//! "used_maintenance_margin", "reserved_margin" and "free_margin" where the
//! persisted mapping has them, numerically (1100 equals 1100.00). An absent
//! or empty mapping always matches. Throws the `reconstruct` errors and
//! MarginError "Invalid decimal value: {value}." for a saved value.
[[nodiscard]] MarginReconciliationResult reconcile_margin_state(std::span<const TradeMarginAllocation> allocations,
                                                                const core::Json& persisted,
                                                                const MarginValueInput& equity,
                                                                const MarginValueInput& balance,
                                                                std::string_view currency);

}  // namespace tav::trading
