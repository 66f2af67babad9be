// bench/setup/LargeSimulationFixture.hpp
//
// The large simulation the capture and restore benchmarks share: 10,000 open
// trades and 250,000 history records over real trading models.
#pragma once

#include <sys/resource.h>

#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "setup/SimulationCapture.hpp"
#include "trading/AccountManager.hpp"
#include "trading/CommissionEngine.hpp"
#include "trading/LeverageEngine.hpp"
#include "trading/MarginEngine.hpp"
#include "trading/PositionManager.hpp"
#include "trading/StopOutEngine.hpp"
#include "trading/SwapEngine.hpp"
#include "trading/adapter/TradeIdGenerator.hpp"
#include "trading/history/TradeHistoryManager.hpp"
#include "trading/orders/DraftOrder.hpp"
#include "trading/orders/PendingOrderManager.hpp"

namespace tav::bench {

namespace fs = std::filesystem;

inline constexpr int OPEN_TRADES = 10'000;
inline constexpr int HISTORY_RECORDS = 250'000;

inline double peak_rss_mib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

struct LargeSimulation {
    trading::LeverageEngine leverage{100};
    trading::MarginEngine margin{leverage, 100000.0, std::nullopt, std::nullopt, std::nullopt, "USD"};
    trading::StopOutEngine stop_out{margin, 100.0, 50.0};
    trading::CommissionEngine commission;
    trading::SwapEngine swap;
    trading::AccountManager account{10'000'000.0};
    trading::PositionManager positions{account};
    trading::PendingOrderManager orders;
    trading::DraftOrder draft;
    trading::TradeIdGenerator ids;
    trading::TradeHistoryManager history{fs::temp_directory_path() / "tav-capture-bench-history.json", false};
    std::vector<std::string> journal_lines;
    setup::SimulationConfig config;
    setup::ReplayDataSelection selection;

    LargeSimulation() {
        config.symbol = "EURUSD";
        config.timeframe = "M1";
        config.mode = "Training Mode";
        config.source_label = "Local CSV";
        for (int i = 0; i < OPEN_TRADES; ++i) {
            trading::OpenPositionOptions options;
            options.visible_trade_id = std::to_string(10001 + i);
            positions.open_position(i % 2 == 0 ? "BUY" : "SELL", "2024-01-02T10:00:00Z", 1.1 + i * 1e-6, options);
        }
        auto& records = history.records();
        records.reserve(HISTORY_RECORDS);
        for (int i = 0; i < HISTORY_RECORDS; ++i) {
            trading::TradeRecord record;
            record.trade_id = fmt::format("h-{}", i);
            record.visible_trade_id = std::to_string(20001 + i);
            record.symbol = "EURUSD";
            record.timeframe = "M1";
            record.direction = "BUY";
            record.entry_time = "2024-01-02T10:00:00+00:00";
            record.exit_time = "2024-01-02T11:00:00+00:00";
            record.entry_price = 1.1;
            record.exit_price = 1.1012;
            record.lot_size = 0.1;
            record.net_profit = 12.0;
            record.close_reason = "TP";
            records.push_back(std::move(record));
        }
    }

    setup::SimulationCaptureInputs inputs() {
        setup::SimulationCaptureInputs in;
        in.config = &config;
        in.selection = &selection;
        in.symbol = "EURUSD";
        in.trading = {&account, &positions, &orders, &draft, std::nullopt, &ids, &history, &leverage, &margin,
                      &stop_out, &commission, &swap, std::nullopt, &journal_lines};
        return in;
    }
};

}  // namespace tav::bench
