// ovt_engine/overlays/TradeOverlays.hpp
//
// The immutable chart records of the trading state the trading workspace
// publishes into the chart: one per open trade and one per pending order.
// The chart keeps the caller's records as they are and hands them to each
// frame; it never changes them.
#pragma once

#include <optional>
#include <string>

namespace tav::ovt_engine {

//! One open trade (a trade with an id and the status "OPEN"), in trade order.
struct TradeOverlay {
    std::string trade_id;
    std::string visible_trade_id;  //!< the visible order number; may be empty
    std::string direction;         //!< "BUY" or "SELL"
    double entry_price = 0.0;
    double lot_size = 0.01;
    std::optional<double> stop_loss;
    std::optional<double> take_profit;
    //! "sl" or "tp" with the candidate price while a live edit of that level has a preview.
    std::optional<std::string> preview_level;
    std::optional<double> preview_price;
    bool visible = true;

    bool operator==(const TradeOverlay&) const = default;
};

//! One pending order as the chart draws it: the order's overlay, or while one of its
//! levels is dragged its chart projection, which also names the dragged level.
struct PendingOrderOverlayRecord {
    std::string order_id;
    std::string label = "Buy Pending";  //!< "Buy Limit", "Buy Stop", "Sell Limit" or "Sell Stop"
    double entry_price = 0.0;
    double lot_size = 0.0;
    std::optional<double> stop_loss;
    std::optional<double> take_profit;
    bool visible = true;
    //! One of the order's levels is edited: a draft order, or the order being dragged.
    bool editing = false;
    //! "entry", "sl" or "tp"; absent or empty means "entry".
    std::optional<std::string> editing_level;
    std::string selection_state = "ACTIVE";

    bool operator==(const PendingOrderOverlayRecord&) const = default;
};

}  // namespace tav::ovt_engine
