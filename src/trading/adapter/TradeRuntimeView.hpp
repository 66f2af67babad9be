// trading/adapter/TradeRuntimeView.hpp
//
// One open trade as a replay step sees it: the record, the spread engine it
// was frozen with, and its close-side price at the step's snapshot before
// slippage (absent when the snapshot has no usable price).
#pragma once

#include <memory>
#include <optional>

#include "trading/SpreadEngine.hpp"
#include "trading/Trade.hpp"

namespace tav::trading {

struct TradeRuntimeView {
    std::shared_ptr<Trade> trade;
    //! Owned by the adapter's per-trade cache; lives as long as that entry.
    std::shared_ptr<const SpreadEngine> spread_engine;
    std::optional<double> close_side_price;
};

}  // namespace tav::trading
