// setup/SimulationWorld.hpp
//
// Test support: the trading models and engines of one running simulation,
// owned together, and the capture inputs over them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "setup/SimulationCapture.hpp"
#include "trading/AccountManager.hpp"
#include "trading/CommissionEngine.hpp"
#include "trading/LeverageEngine.hpp"
#include "trading/MarginEngine.hpp"
#include "trading/PositionManager.hpp"
#include "trading/SlippageEngine.hpp"
#include "trading/SpreadEngine.hpp"
#include "trading/StopOutEngine.hpp"
#include "trading/SwapEngine.hpp"
#include "trading/adapter/TradeIdGenerator.hpp"
#include "trading/history/TradeHistoryManager.hpp"
#include "trading/orders/DraftOrder.hpp"
#include "trading/orders/PendingOrderManager.hpp"

namespace tav::setup::testing {

inline SimulationConfig make_config() {
    SimulationConfig config;
    config.symbol = "EURUSD";
    config.timeframe = "M1";
    config.mode = "Training Mode";
    config.source_label = "Local CSV";
    return config;
}

struct SimulationWorld {
    trading::LeverageEngine leverage{100};
    trading::MarginEngine margin{leverage, 100000.0, std::nullopt, std::nullopt, std::nullopt, "USD"};
    trading::StopOutEngine stop_out{margin, 100.0, 50.0};
    trading::CommissionEngine commission;
    trading::SwapEngine swap;
    trading::SpreadEngine spread;
    trading::SlippageEngine slippage;
    trading::AccountManager account{10000.0};
    trading::PositionManager positions{account};
    trading::PendingOrderManager orders;
    trading::DraftOrder draft;
    trading::TradeIdGenerator ids;
    trading::TradeHistoryManager history{"unused-history.json", false};
    std::vector<std::string> journal_lines;
    SimulationConfig config = make_config();
    ReplayDataSelection selection;

    [[nodiscard]] SimulationCaptureInputs inputs() {
        SimulationCaptureInputs in;
        in.config = &config;
        in.selection = &selection;
        in.symbol = "EURUSD";
        in.trading.account = &account;
        in.trading.positions = &positions;
        in.trading.pending_orders = &orders;
        in.trading.draft = &draft;
        in.trading.trade_ids = &ids;
        in.trading.history = &history;
        in.trading.leverage = &leverage;
        in.trading.margin = &margin;
        in.trading.stop_out = &stop_out;
        in.trading.commission = &commission;
        in.trading.swap = &swap;
        in.trading.journal_messages = &journal_lines;
        return in;
    }
};

}  // namespace tav::setup::testing
