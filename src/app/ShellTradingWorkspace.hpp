// app/ShellTradingWorkspace.hpp
//
// The trading workspace of one simulation as the shell runs it: the
// `trading_ui::TradingWorkspace` with its ports bound to the running
// application. The chart port writes the workspace's trading state into the
// OVTChartWidget's overlays; the replay view reads the running replay (in
// candle replay the revealed one-minute source row is the cursor candle, in
// tick replay the current tick is the market); the services reach
// the workspace window (status bar, configuration, the trading panel); the
// prompts are Qt's modal dialogs over the window. A port without its window
// or chart answers "nothing there". GUI thread only.
#pragma once

#include <QPointer>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/ShellPendingModifyPrompt.hpp"
#include "app/ShellReportExporter.hpp"
#include "app/WorkspaceTradingPanel.hpp"
#include "ovt_engine/widgets/OVTChartWidget.hpp"
#include "setup/SimulationConfig.hpp"
#include "trading_ui/DraftOrderCard.hpp"
#include "trading_ui/QtUserPrompts.hpp"
#include "trading_ui/TradingWorkspace.hpp"

namespace tav::app {

class ShellReplayRuntime;
class ReplayWorkspaceWindow;

//! The trading workspace's chart over the system's own chart widget.
class OVTTradingChartPort final : public trading_ui::TradingChartPort {
public:
    void set_chart(ovt_engine::OVTChartWidget* chart) { chart_ = chart; }
    [[nodiscard]] ovt_engine::OVTChartWidget* chart() const noexcept { return chart_.data(); }

    [[nodiscard]] bool is_ovt_engine() const override { return true; }
    void set_price_precision(int precision) override;
    [[nodiscard]] int price_precision() const override;
    void set_trade_overlays(const std::vector<ovt_engine::TradeOverlay>& overlays) override;
    void set_pending_order_overlays(const std::vector<trading::PendingOrderChartProjection>& orders) override;
    void set_draft_stop_loss(std::optional<double> price) override;
    void set_draft_take_profit(std::optional<double> price) override;
    [[nodiscard]] std::optional<trading_ui::ChartPriceRange> view_price_range() const override;
    [[nodiscard]] double plot_height() const override;
    [[nodiscard]] std::string viewport_policy() const override;
    [[nodiscard]] QImage grab() override;
    void update() override;
    void set_placement_cursor(bool cross) override;
    void take_keyboard_focus() override;
    [[nodiscard]] std::optional<double> price_under_mouse() const override;

    // Chart mouse interaction (WorkspaceChartInput.cpp).
    void set_draft_entry(std::optional<double> price) override;
    [[nodiscard]] std::optional<double> draft_entry() const override;
    void set_level_resize_cursor(bool resize) override;

private:
    QPointer<ovt_engine::OVTChartWidget> chart_;
    int precision_ = 5;
    bool level_resize_cursor_ = false;
};

//! Where the replay's cursor stands, for the trading side.
class ShellReplayView final : public trading_ui::ReplayView {
public:
    explicit ShellReplayView(const ShellReplayRuntime& runtime) : runtime_(&runtime) {}
    void set_configured_start(std::optional<core::UtcTime> start) { configured_start_ = start; }

    [[nodiscard]] bool tick_replay_active() const override;
    //! The tick replay's current tick; none outside tick replay or before its first tick.
    [[nodiscard]] std::optional<trading_ui::ReplayTickQuote> current_tick() const override;
    //! The last one-minute source row the cursor revealed; none before the first.
    [[nodiscard]] std::optional<core::CandleRow> cursor_candle() const override;
    [[nodiscard]] std::string current_timeframe() const override;
    [[nodiscard]] std::string dataset_symbol() const override;
    [[nodiscard]] std::optional<core::UtcTime> session_reference_time() const override;
    [[nodiscard]] bool replay_engine_available() const override;

private:
    const ShellReplayRuntime* runtime_;
    std::optional<core::UtcTime> configured_start_;
};

//! The replay commands the trading side issues.
class ShellReplayCommands final : public trading_ui::ReplayCommands {
public:
    explicit ShellReplayCommands(ShellReplayRuntime& runtime) : runtime_(&runtime) {}
    void pause() override;
    void sync_replay_controls() override;
    void update_view() override;
    void next_candle() override;
    void go_home() override;
    void go_end() override;
    void toggle_play_pause() override;

private:
    ShellReplayRuntime* runtime_;
};

//! The workspace window as the trading side sees it.
class ShellWorkspaceServices final : public trading_ui::WorkspaceServices {
public:
    void set_window(ReplayWorkspaceWindow* window);
    void set_config(const setup::SimulationConfig& config) { config_ = config; }
    void set_workspace_directory(std::filesystem::path folder) { workspace_directory_ = std::move(folder); }

    [[nodiscard]] bool has_window() const override { return !window_.isNull(); }
    void show_status_message(const std::string& message, int timeout_ms) override;
    [[nodiscard]] trading_ui::WorkspaceConfig config() const override;
    //! The window's trading panel; null without a window or with a panel that is no trading panel.
    [[nodiscard]] trading_ui::ControlPanelPort* control_panel() override;
    [[nodiscard]] std::filesystem::path workspace_directory() const override { return workspace_directory_; }
    //! The draft-order card over the chart; null before a chart is attached or after it is gone.
    [[nodiscard]] trading_ui::DraftOrderCardPort* draft_order_card() override { return card_.data(); }
    void set_draft_order_card(trading_ui::DraftOrderCard* card) { card_ = card; }

private:
    QPointer<ReplayWorkspaceWindow> window_;
    QPointer<trading_ui::DraftOrderCard> card_;
    setup::SimulationConfig config_;
    std::filesystem::path workspace_directory_;
};

//! The challenge gate the workspace asks; allows everything while no gate is
//! set or after the set one is gone.
class ShellChallengeGateSlot final : public trading_ui::ChallengeGate {
public:
    void set(std::weak_ptr<trading_ui::ChallengeGate> gate) noexcept { gate_ = std::move(gate); }
    [[nodiscard]] bool operation_allowed(std::string_view operation) override {
        const auto gate = gate_.lock();
        return gate == nullptr || gate->operation_allowed(operation);
    }
    [[nodiscard]] bool has_active_session() const override {
        const auto gate = gate_.lock();
        return gate != nullptr && gate->has_active_session();
    }

private:
    std::weak_ptr<trading_ui::ChallengeGate> gate_;
};

//! One simulation's trading workspace and the ports it is built on.
class ShellTradingWorkspace {
public:
    //! A fresh workspace for `config`; its history is "history.json" in
    //! `journal_folder`. It trades through `adapter`, the application's one
    //! trade engine adapter (null: an adapter of its own).
    ShellTradingWorkspace(ShellReplayRuntime& runtime, trading_ui::TradingWorkspaceEngines engines,
                          const setup::SimulationConfig& config, const std::filesystem::path& workspace_folder,
                          const std::filesystem::path& journal_folder,
                          std::shared_ptr<trading::TradeEngineAdapter> adapter = nullptr);
    ShellTradingWorkspace(const ShellTradingWorkspace&) = delete;
    ShellTradingWorkspace& operator=(const ShellTradingWorkspace&) = delete;

    [[nodiscard]] trading_ui::TradingWorkspace& workspace() noexcept { return *workspace_; }
    [[nodiscard]] OVTTradingChartPort& chart_port() noexcept { return chart_; }
    [[nodiscard]] ShellWorkspaceServices& services() noexcept { return services_; }
    [[nodiscard]] ShellReplayView& replay_view() noexcept { return view_; }

    //! Binds the workspace window and its chart (null: released).
    void attach_window(ReplayWorkspaceWindow* window, ovt_engine::OVTChartWidget* chart);
    //! The gate the checked trading actions ask (none: all allowed).
    void set_challenge_gate(std::weak_ptr<trading_ui::ChallengeGate> gate) noexcept {
        challenge_gate_.set(std::move(gate));
    }

private:
    OVTTradingChartPort chart_;
    ShellChallengeGateSlot challenge_gate_;
    ShellReplayView view_;
    ShellReplayCommands commands_;
    ShellWorkspaceServices services_;
    std::unique_ptr<trading_ui::QtUserPrompts> prompts_;
    ShellPendingModifyPrompt pending_modify_;
    ShellReportExporter reports_{*this};
    std::unique_ptr<trading_ui::TradingWorkspace> workspace_;
};

//! What the shell's trading panel is built with: the replay controls call the
//! replay shell's commands (play or pause, stop, previous and next candle,
//! next tick, speed, timeframe), the ticket's sizing inputs the running
//! simulation's trading workspace (none before the first simulation).
[[nodiscard]] WorkspaceTradingPanelOptions shell_trading_panel_options(ShellReplayRuntime& runtime);

}  // namespace tav::app
