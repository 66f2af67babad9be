// The trading workspace's per-unit trade work (idle, and with N positions
// and M pending orders) and the full terminal refresh over a long history.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>

#include "trading/orders/PendingOrder.hpp"
#include "BenchPorts.hpp"
#include "trading_ui/TradingWorkspace.hpp"

namespace {

using namespace tav;
using namespace tav::trading_ui;

core::UtcTime trading_workspace_bench_minute(int n) {
    return core::UtcTime{std::chrono::sys_days{std::chrono::year{2024} / 1 / 2}} + std::chrono::minutes{n};
}

struct Rig {
    bench::BenchView view;
    bench::BenchServices services;
    bench::BenchTerminal terminal;
    std::unique_ptr<TradingWorkspace> workspace;
    explicit Rig(bool window) {
        TradingWorkspacePorts ports;
        ports.replay_view = &view;
        if (window) {
            ports.services = &services;
            ports.terminal = &terminal;
        }
        auto history = std::make_shared<trading::TradeHistoryManager>(
            std::filesystem::temp_directory_path() / "tav_bench_history_unused.json", false);
        workspace = std::make_unique<TradingWorkspace>(ports, TradingWorkspaceEngines::make_default(), history);
        workspace->reset_simulation(1.0e9, "USD");
        view.candle = core::CandleRow{trading_workspace_bench_minute(0), 1.1000, 1.1001, 1.0999, 1.1000, std::nullopt};
    }
};

void BM_TradeUnitIdle(benchmark::State& state) {
    Rig rig(false);
    const auto snapshot = rig.workspace->current_replay_market_snapshot();
    for (auto _ : state) {
        benchmark::DoNotOptimize(rig.workspace->run_tick_unit(snapshot));
    }
}
BENCHMARK(BM_TradeUnitIdle);

// N open positions without levels in reach and M buy-limit orders far below the market.
void BM_TradeUnitPositionsAndOrders(benchmark::State& state) {
    Rig rig(false);
    auto& ws = *rig.workspace;
    for (int i = 0; i < state.range(0); ++i) {
        trading::MarketTradeOptions options;
        options.lot_size = 0.01;
        options.stop_loss = 1.0;
        options.take_profit = 1.3;
        ws.current_trade_adapter().open_market_trade("BUY", options);
    }
    for (int i = 0; i < state.range(1); ++i) {
        ws.pending_order_manager().add(
            trading::PendingOrder::create(trading::PendingOrderType::BUY_LIMIT, 1.0 - 0.001 * i, 0.01, trading_workspace_bench_minute(0)));
    }
    int n = 1;
    for (auto _ : state) {
        const double close = (n % 2) ? 1.1002 : 1.0998;
        rig.view.candle = core::CandleRow{trading_workspace_bench_minute(n++), 1.1000, 1.1003, 1.0997, close, std::nullopt};
        benchmark::DoNotOptimize(ws.run_candle_unit(ws.current_replay_market_snapshot(), false));
    }
    state.counters["positions"] = static_cast<double>(ws.position_manager().open_position_count());
}
BENCHMARK(BM_TradeUnitPositionsAndOrders)->Args({1, 0})->Args({10, 10})->Args({100, 50});

void BM_RefreshTerminalPanel(benchmark::State& state) {
    Rig rig(true);
    auto& records = rig.workspace->history()->edit_records();
    for (int i = 0; i < state.range(0); ++i) {
        trading::TradeRecord record;
        record.trade_id = "t" + std::to_string(i);
        record.profit_loss = (i % 3) - 1.0;
        records.push_back(std::move(record));
    }
    for (auto _ : state) {
        rig.workspace->refresh_terminal_panel();
    }
    benchmark::DoNotOptimize(rig.terminal.rows);
}
BENCHMARK(BM_RefreshTerminalPanel)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
