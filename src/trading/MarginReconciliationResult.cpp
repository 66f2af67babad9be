// trading/MarginReconciliationResult.cpp
#include "trading/MarginReconciliationResult.hpp"

#include <array>
#include <utility>

namespace tav::trading {

MarginReconciliationResult reconcile_margin_state(std::span<const TradeMarginAllocation> allocations,
                                                  const core::Json& persisted, const MarginValueInput& equity,
                                                  const MarginValueInput& balance, std::string_view currency) {
    MarginReconciliationResult result{AccountMarginState::reconstruct(allocations, equity, balance, currency), true,
                                      {}, "per_trade_allocations"};
    if (!persisted.is_object() || persisted.empty()) {
        return result;
    }
    const auto& state = result.reconstructed_state;
    const std::array<std::pair<std::string_view, const core::Decimal*>, 4> compared{{
        {"used_initial_margin", &state.used_initial_margin},
        {"used_maintenance_margin", &state.used_maintenance_margin},
        {"reserved_margin", &state.reserved_margin},
        {"free_margin", &state.free_margin},
    }};
    for (const auto& [key, rebuilt] : compared) {
        const core::Json* saved = core::find_key(persisted, key);
        if (saved != nullptr && decimal_value(*saved) != *rebuilt) {
            result.discrepancies.emplace_back(key);
        }
    }
    result.matches_persisted = result.discrepancies.empty();
    return result;
}

}  // namespace tav::trading
