// trading/adapter/FrozenSpreadConfig.hpp
//
// The spread settings a position was opened under, rebuilt from its saved
// spread snapshot, so that later changes of the simulation's spread never
// move the prices of positions already open.
#pragma once

#include <string>

#include "core/Json.hpp"
#include "trading/SpreadEngine.hpp"

namespace tav::trading {

struct FrozenSpreadConfig {
    std::string spread_mode = "Variable";
    //! Pips.
    double fixed_spread = 0.0;
    std::string symbol;

    //! From a trade's "spread_snapshot": the mode text ("Variable" when
    //! missing or empty), the fixed spread as a number (0.0 when missing,
    //! empty or unreadable) and the symbol text.
    [[nodiscard]] static FrozenSpreadConfig from_snapshot(const core::Json& spread_snapshot);
    //! The settings a spread engine is built over.
    [[nodiscard]] SpreadConfig spread_config() const;

    bool operator==(const FrozenSpreadConfig&) const = default;
};

}  // namespace tav::trading
