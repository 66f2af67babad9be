// The chart's mouse move over the trading workspace: the hit targets are
// rebuilt from 100 open positions and 100 pending orders (each with a stop
// loss and a take profit) and resolved on every move. Time per move.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>

#include "BenchPorts.hpp"
#include "trading/orders/PendingOrder.hpp"
#include "trading_ui/TradingWorkspace.hpp"

namespace {

using namespace tav;
using namespace tav::trading_ui;

core::UtcTime minute(int n) {
    return core::UtcTime{std::chrono::sys_days{std::chrono::year{2024} / 1 / 2}} + std::chrono::minutes{n};
}

//! The own chart engine showing 1.0 .. 1.2 over 600 px.
struct BenchChart final : TradingChartPort {
    bool resize = false;
    bool is_ovt_engine() const override { return true; }
    void set_price_precision(int) override {}
    int price_precision() const override { return 5; }
    void set_trade_overlays(const std::vector<ovt_engine::TradeOverlay>&) override {}
    void set_pending_order_overlays(const std::vector<trading::PendingOrderChartProjection>&) override {}
    void set_draft_stop_loss(std::optional<double>) override {}
    void set_draft_take_profit(std::optional<double>) override {}
    std::optional<ChartPriceRange> view_price_range() const override { return ChartPriceRange{1.0, 1.2}; }
    double plot_height() const override { return 600.0; }
    std::string viewport_policy() const override { return "replay_follow"; }
    QImage grab() override { return {}; }
    void update() override {}
    void set_level_resize_cursor(bool value) override { resize = value; }
};

void BM_WorkspaceChartMoved(benchmark::State& state) {
    bench::BenchView view;
    bench::BenchServices services;
    BenchChart chart;
    TradingWorkspacePorts ports;
    ports.replay_view = &view;
    ports.services = &services;
    ports.chart = &chart;
    auto history = std::make_shared<trading::TradeHistoryManager>(
        std::filesystem::temp_directory_path() / "tav_bench_chart_input_unused.json", false);
    TradingWorkspace workspace(ports, TradingWorkspaceEngines::make_default(), history);
    workspace.reset_simulation(1.0e9, "USD");
    view.candle = core::CandleRow{minute(0), 1.1000, 1.1001, 1.0999, 1.1000, std::nullopt};
    const auto positions = state.range(0);
    const auto orders = state.range(1);
    for (std::int64_t i = 0; i < positions; ++i) {
        trading::MarketTradeOptions options;
        options.lot_size = 0.01;
        options.stop_loss = 1.05 - 0.0001 * static_cast<double>(i);
        options.take_profit = 1.15 + 0.0001 * static_cast<double>(i);
        workspace.current_trade_adapter().open_market_trade("BUY", options);
    }
    for (std::int64_t i = 0; i < orders; ++i) {
        const double entry = 1.08 - 0.0001 * static_cast<double>(i);
        workspace.pending_order_manager().add(trading::PendingOrder::create(
            trading::PendingOrderType::BUY_LIMIT, entry, 0.01, minute(0), entry - 0.01, entry + 0.05));
    }
    // The pointer sweeps the chart: over levels and between them.
    int n = 0;
    for (auto _ : state) {
        const double y = 1.0 + 0.0002 * static_cast<double>(n++ % 1000);
        benchmark::DoNotOptimize(workspace.workspace_chart_moved(10.0, y));
    }
    state.counters["targets"] = static_cast<double>(workspace.chart_trade_hit_targets().size());
}
BENCHMARK(BM_WorkspaceChartMoved)->Args({100, 100})->Args({10, 10});

}  // namespace
