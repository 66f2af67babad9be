// setup/SimulationFixtures.hpp
//
// Test support: the smallest document the schema accepts, to be bent into
// each invalid case.
#pragma once

#include "core/Json.hpp"

namespace tav::setup::testing {

inline core::Json valid_document() {
    return core::parse_json(R"({
        "session_version": 1, "simulation_version": 1, "symbol": "EURUSD",
        "mode": "Training Mode", "replay_mode": "Candle Replay", "selected_timeframe": "M1",
        "replay_current_index": 5, "current_tick_index": -1,
        "tick_replay_state": {"tick_csv_path": "", "current_tick_index": -1},
        "candle_replay_state": {"current_bar": 5, "timeframe": "M1"},
        "initial_deposit": 10000.0, "account_balance": 10000.0, "equity": 10000.0,
        "open_trades": [], "closed_trades": [], "pending_orders": [], "history": [],
        "journal": [], "drawings": [], "indicators": [], "workspace_state": {}
    })");
}

}  // namespace tav::setup::testing
