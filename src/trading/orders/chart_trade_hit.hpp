// trading/orders/chart_trade_hit.hpp
//
// Which trading level is under the mouse. Among the visible targets within
// the tolerance of the chart price (bound inclusive) the winner is, in this
// order: a selected target before an unselected one, the nearer one, the
// lower priority number, then object type, object identity and level type
// compared as texts, so ties never depend on the order of the list.
//
// The workspace supplies draft levels at priority 10, pending-order entries
// at 20 and their levels at 21, position levels at 30 and position entries at
// 40. Runs on every mouse move: exact decimal arithmetic without allocation.
#pragma once

#include <optional>

#include <span>

#include "core/Decimal.hpp"
#include "instruments/PriceInput.hpp"
#include "trading/orders/ChartTradeObjectIdentity.hpp"

namespace tav::trading {

struct ChartTradeHitTarget {
    ChartTradeObjectIdentity identity;
    core::Decimal price;
    //! Lower wins.
    int priority = 0;
    bool visible = true;
    bool selected = false;
    //! The double `price` was made from, when known. A target whose double is
    //! clearly farther than the tolerance is passed over without the exact
    //! test; the exact decimal test alone decides every other one.
    std::optional<double> approximate_price;

    bool operator==(const ChartTradeHitTarget&) const = default;
};

//! The chosen target (pointing into `targets`), or null when none is within
//! the tolerance. Throws core::ValueError when the price or the tolerance is
//! no number.
[[nodiscard]] const ChartTradeHitTarget* resolve_chart_trade_hit(std::span<const ChartTradeHitTarget> targets,
                                                                 const instruments::PriceInput& candidate_price,
                                                                 const instruments::PriceInput& tolerance);

}  // namespace tav::trading
