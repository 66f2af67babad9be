// trading/adapter/ReplayTradeContext.hpp
//
// Everything one replay step evaluates its open trades against, gathered once
// per step: the snapshot, the open trades in opening order with one runtime
// view each (same order), and what is being traded.
//
// A value: trades opened or closed after its preparation do not change it.
// Instrument and product are shared with the adapter (immutable), so that a
// step copies no instrument.
//
// The views' figures are the records' as the book held them at preparation;
// the exit check and valuation read them, and not the records, only while the
// book is still at that revision. Any change through the book (an opening, a
// close, a partial close, a level edit, a restore) makes the step read the
// records again. A record written directly, past the book, between
// preparation and evaluation is not seen: edit open trades through the book.
// Builds with assertions check every copy they read against its record.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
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
    //! The book's revision the views' figures were copied at; absent: the
    //! figures are never read and every evaluation reads the records.
    std::optional<std::uint64_t> figures_revision;
};

}  // namespace tav::trading
