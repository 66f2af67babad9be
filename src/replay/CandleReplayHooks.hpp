// replay/CandleReplayHooks.hpp
//
// What a candle-replay event asks of the trading workspace, the indicators
// and the workspace window, as callbacks the shell wires. Every callback may
// be empty: an empty one does nothing and answers "nothing to do" (no pending
// orders, no account evaluation, no trade closed), which is how candle replay
// runs before the trading workspace exists.
#pragma once

#include <any>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/UtcTime.hpp"

namespace tav::replay {

//! The market at the forming candle: the last row of the causal projection.
struct CandleReplayMarketSnapshot {
    core::UtcTime time{};
    double open = 0.0;
    double high = 0.0;
    double low = 0.0;
    double close = 0.0;
    std::optional<double> volume;
};

//! One pending-order outcome of an event.
struct PendingOrderResult {
    bool triggered = false;
    bool rejected = false;
};

struct CandleReplayTradingHooks {
    std::function<bool()> has_pending_orders;
    //! An open position, or a running prop-firm challenge session; when neither, the
    //! workspace resets an active margin-call state itself.
    std::function<bool()> requires_account_evaluation;
    //! Positions currently open (Home and End are refused while any are).
    std::function<bool()> has_open_positions;
    //! Triggers or rejects pending orders; with `defer` the UI work waits for the end of the request.
    std::function<std::vector<PendingOrderResult>(const CandleReplayMarketSnapshot&, bool defer)>
        evaluate_pending_orders;
    //! The trade adapter's replay trade context for the snapshot (opaque here).
    std::function<std::any(const CandleReplayMarketSnapshot&)> prepare_trade_replay_step;
    //! Stop-loss and take-profit of open trades; true when a trade closed.
    std::function<bool(const std::any& context, bool defer)> evaluate_open_trade_exit;
    //! Floating profit and the stop-out check.
    std::function<void(const std::any& context)> refresh_trade_market_state;
    std::function<void()> refresh_trade_panel;
    std::function<void()> refresh_trade_table;
    //! Trade lines and pending-order visuals.
    std::function<void()> refresh_trade_visuals;
    //! Makes the active trade the active one again after deferred UI work.
    std::function<void()> reactivate_active_trade;
};

struct CandleReplayWorkspaceHooks {
    //! Full invalidation of the indicator caches.
    std::function<void()> invalidate_indicators;
    //! Invalidation keeping the chart's indicator data and the incremental state.
    std::function<void()> invalidate_indicators_keep_incremental;
    //! Follows the replay cursor softly.
    std::function<void()> follow_replay_cursor;
    //! Refreshes the replay controls (buttons, status).
    std::function<void()> sync_replay_controls;
    //! A transient status-bar message.
    std::function<void(const std::string&)> show_status_message;
};

}  // namespace tav::replay
