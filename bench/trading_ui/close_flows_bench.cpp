// Close All over N open positions with a long trade history: the batch writes
// the history and refreshes the terminal once, after its last close.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>

#include "BenchPorts.hpp"
#include "trading_ui/TradingWorkspace.hpp"

namespace {

using namespace tav;
using namespace tav::trading_ui;

struct YesPrompts final : UserPrompts {
    void warning(const std::string&, const std::string&) override {}
    void critical(const std::string&, const std::string&) override {}
    bool question_yes_cancel(const std::string&, const std::string&) override { return true; }
    std::optional<std::filesystem::path> save_file(const std::string&, const std::filesystem::path&,
                                                   const std::string&) override {
        return std::nullopt;
    }
    std::optional<std::filesystem::path> choose_folder(const std::string&, const std::filesystem::path&) override {
        return std::nullopt;
    }
    void show_trade_review(const TradeReviewContent&) override {}
};

void BM_CloseAllEligiblePositions(benchmark::State& state) {
    bench::BenchView view;
    bench::BenchServices services;
    bench::BenchTerminal terminal;
    YesPrompts prompts;
    TradingWorkspacePorts ports;
    ports.replay_view = &view;
    ports.services = &services;
    ports.terminal = &terminal;
    ports.prompts = &prompts;
    auto history = std::make_shared<trading::TradeHistoryManager>(
        std::filesystem::temp_directory_path() / "tav_bench_close_history_unused.json", false);
    TradingWorkspace workspace(ports, TradingWorkspaceEngines::make_default(), history);
    workspace.reset_simulation(1.0e9, "USD");
    view.candle = core::CandleRow{core::UtcTime{std::chrono::sys_days{std::chrono::year{2024} / 1 / 2}}, 1.1000,
                                  1.1001, 1.0999, 1.1000, std::nullopt};
    const auto history_size = static_cast<std::size_t>(state.range(1));
    auto& records = history->edit_records();
    for (std::size_t i = 0; i < history_size; ++i) {
        trading::TradeRecord record;
        record.trade_id = "h" + std::to_string(i);
        record.profit_loss = static_cast<double>(i % 3) - 1.0;
        records.push_back(std::move(record));
    }
    for (auto _ : state) {
        state.PauseTiming();
        records.resize(history_size);
        for (int i = 0; i < state.range(0); ++i) {
            trading::MarketTradeOptions options;
            options.lot_size = 0.01;
            workspace.current_trade_adapter().open_market_trade("BUY", options);
        }
        state.ResumeTiming();
        benchmark::DoNotOptimize(workspace.close_all_eligible_positions());
    }
    state.counters["positions"] = static_cast<double>(state.range(0));
    state.counters["history"] = static_cast<double>(history_size);
}
BENCHMARK(BM_CloseAllEligiblePositions)->Args({100, 10000})->Unit(benchmark::kMillisecond);

}  // namespace
