// bench/trading_ui/BenchPorts.hpp
//
// The quiet ports the trading workspace benchmarks run on: an M1 EURUSD
// replay view whose cursor candle the benchmark sets, window services with
// a window and no panel, and a terminal that only counts history rows.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "trading_ui/TradingWorkspace.hpp"

namespace tav::trading_ui::bench {

struct BenchView final : ReplayView {
    std::optional<core::CandleRow> candle;
    bool tick_replay_active() const override { return false; }
    std::optional<ReplayTickQuote> current_tick() const override { return std::nullopt; }
    std::optional<core::CandleRow> cursor_candle() const override { return candle; }
    std::string current_timeframe() const override { return "M1"; }
    std::string dataset_symbol() const override { return "EURUSD"; }
    std::optional<core::UtcTime> session_reference_time() const override { return std::nullopt; }
};

struct BenchServices final : WorkspaceServices {
    bool has_window() const override { return true; }
    void show_status_message(const std::string&, int) override {}
    WorkspaceConfig config() const override { return {"EURUSD", "M1", "UTC", false}; }
    ControlPanelPort* control_panel() override { return nullptr; }
    std::filesystem::path workspace_directory() const override { return std::filesystem::temp_directory_path(); }
};

struct BenchTerminal final : TerminalPort {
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

}  // namespace tav::trading_ui::bench
