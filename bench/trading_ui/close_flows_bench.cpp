// Close All over N open positions with a long trade history: each close runs
// a full terminal refresh, so the cost grows with N times the history length.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>

#include "trading_ui/TradingWorkspace.hpp"

namespace {

using namespace tav;
using namespace tav::trading_ui;

struct CloseView final : ReplayView {
    std::optional<core::CandleRow> candle;
    bool tick_replay_active() const override { return false; }
    std::optional<ReplayTickQuote> current_tick() const override { return std::nullopt; }
    std::optional<core::CandleRow> cursor_candle() const override { return candle; }
    std::string current_timeframe() const override { return "M1"; }
    std::string dataset_symbol() const override { return "EURUSD"; }
    std::optional<core::UtcTime> session_reference_time() const override { return std::nullopt; }
};

struct CloseServices final : WorkspaceServices {
    bool has_window() const override { return true; }
    void show_status_message(const std::string&, int) override {}
    WorkspaceConfig config() const override { return {"EURUSD", "M1", "UTC", false}; }
    ControlPanelPort* control_panel() override { return nullptr; }
    std::filesystem::path workspace_directory() const override { return std::filesystem::temp_directory_path(); }
};

struct CloseTerminal final : TerminalPort {
    std::size_t rows = 0;
    void refresh(const TerminalRefresh& r) override { rows += r.history ? r.history->size() : 0; }
    void refresh_open_trades_only(const std::vector<TradePtr>&, const std::vector<PendingOrderPtr>&,
                                  const TerminalAccountSummary&) override {}
    void refresh_account_summary_only(const TerminalAccountSummary&) override {}
    void set_active_trade_id(const std::optional<std::string>&) override {}
    void add_journal_message(const std::string&) override {}
    std::optional<instruments::TradeUiProjection> trade_ui_projection() const override { return std::nullopt; }
    void set_trade_ui_projection(const instruments::TradeUiProjection&) override {}
    std::vector<std::pair<std::string, std::string>> history_filters() const override { return {}; }
    std::string performance_scope_text() const override { return "All History"; }
};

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
    CloseView view;
    CloseServices services;
    CloseTerminal terminal;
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
    auto& records = history->records();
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
