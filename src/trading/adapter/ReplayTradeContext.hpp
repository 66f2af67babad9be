// trading/adapter/ReplayTradeContext.hpp
//
// Everything one replay step evaluates its open trades against, gathered once
// per step: the snapshot, the open trades in opening order with one runtime
// view each (same order), and what is being traded.
//
// A value: trades opened or closed after its preparation do not change it.
// Instrument and product are shared with the adapter (immutable), so that a
// step copies no instrument.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "instruments/Instrument.hpp"
#include "instruments/TradingProduct.hpp"
#include "trading/Trade.hpp"
#include "trading/adapter/MarketSnapshot.hpp"
#include "trading/adapter/TradeRuntimeView.hpp"

namespace tav::trading {

struct ReplayTradeContext {
    MarketSnapshot snapshot;
    std::vector<std::shared_ptr<Trade>> open_trades;
    std::vector<TradeRuntimeView> trade_views;
    std::shared_ptr<const instruments::Instrument> instrument;
    std::shared_ptr<const instruments::TradingProduct> trading_product;
    //! The current trading symbol; may be empty.
    std::string symbol;
    //! Whether the stop-loss/take-profit trace was on when the step was
    //! prepared: the step's evaluations trace by it, asking no environment.
    bool tracing = false;
};

}  // namespace tav::trading
