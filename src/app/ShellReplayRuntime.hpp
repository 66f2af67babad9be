// app/ShellReplayRuntime.hpp
//
// The candle replay as the shell runs it: the long-lived replay services the
// composition root builds once (timeframe manager, the MAX-capable playback
// coordinator, the replay manager with its warm-up bars, the projection gate,
// the candle replay context, publisher and step, the unit executor, the
// command executors with their controller, the control state and the
// timeframe switch), and the workspace window's replay port over them. A new
// simulation loads its source and positions the cursor; a workspace window
// binds its chart when built and releases it when it closes (or is
// destroyed). GUI thread only.
#pragma once

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/workspace_ports.hpp"
#include "core/CandleSeries.hpp"
#include "replay/CandleProjectionPublisher.hpp"
#include "replay/CandleReplayContext.hpp"
#include "replay/CandleReplayStep.hpp"
#include "replay/ReplayControlState.hpp"
#include "replay/ReplayManager.hpp"
#include "replay/ReplayPlaybackCoordinator.hpp"
#include "replay/ReplayShell.hpp"
#include "replay/TimeframeManager.hpp"
#include "replay/TimeframeSwitcher.hpp"
#include "replay/replay_timeframe_projection.hpp"
#include "setup/SimulationConfig.hpp"
#include "trading_ui/TradingWorkspace.hpp"

namespace tav::replay {
class OVTChartCandlePort;
}

namespace tav::app {

class ShellIndicators;
class ShellTradingWorkspace;

//! The warm-up bars the replay manager is built with.
inline constexpr std::int64_t REPLAY_WARMUP_BARS = 300;

class ShellReplayRuntime final : public WorkspaceReplayPort {
public:
    //! `timer` drives playback (null: a Qt timer on the GUI thread).
    explicit ShellReplayRuntime(std::unique_ptr<replay::ReplayTimer> timer = nullptr);
    ~ShellReplayRuntime() override;
    ShellReplayRuntime(const ShellReplayRuntime&) = delete;
    ShellReplayRuntime& operator=(const ShellReplayRuntime&) = delete;

    // --- services (field names of the shell record) ----------------------------
    replay::TimeframeManager timeframe_manager;
    replay::TimeframePublicationGate timeframe_switch_publication_gate;
    std::unique_ptr<replay::ReplayPlaybackCoordinator> replay_playback_coordinator;
    std::unique_ptr<replay::ReplayManager> replay_manager;
    std::unique_ptr<replay::CandleReplayContext> candle_context;
    std::unique_ptr<replay::CandleProjectionPublisher> publisher;
    std::unique_ptr<replay::CandleReplayStep> candle_step;
    std::unique_ptr<replay::CandleReplayUnitExecutor> candle_replay_unit_executor;
    std::unique_ptr<replay::ReplayShell> replay_shell;
    std::unique_ptr<replay::ReplayControlState> replay_controls;
    std::unique_ptr<replay::TimeframeSwitcher> timeframe_switcher;
    //! The cost, margin and stop-out engines every simulation's trading workspace shares.
    trading_ui::TradingWorkspaceEngines trading_engines;

    [[nodiscard]] replay::ReplayApplicationController& replay_application_controller() {
        return replay_shell->controller();
    }

    // --- a new simulation ---------------------------------------------------------
    //! The loaded one-minute source and its identity; the trading mode for the controls.
    void load_source(std::shared_ptr<const core::CandleSeries> source, std::string symbol, std::string market,
                     std::string selected_csv_path, std::string trading_mode);
    //! Selects the timeframe, finds the source cursor of `start` and rebuilds the projection there.
    void position_candle_replay(const std::string& timeframe, core::UtcTime start);
    //! Builds the simulation's trading workspace (replacing the previous one) and
    //! plugs its hooks into the candle replay step. Call after positioning the replay.
    void start_trading_workspace(const setup::SimulationConfig& config, const std::filesystem::path& workspace_folder,
                                 const std::filesystem::path& journal_folder);
    //! The workspace's indicators, refreshed after each published replay step (null: none).
    void set_indicators(ShellIndicators* indicators);
    [[nodiscard]] ShellIndicators* indicators() const noexcept { return indicators_; }
    //! The running simulation's trading workspace; null before the first simulation.
    [[nodiscard]] ShellTradingWorkspace* trading() const noexcept { return trading_.get(); }

    // --- the workspace window -------------------------------------------------------
    //! Binds a freshly built chart: the chart port, the command delegate and the speed parser.
    void attach_chart(ovt_engine::OVTChartWidget& chart);
    //! The window the controls report to (null: none).
    void set_workspace_window(replay::ReplayWorkspaceWindowPort* window);
    //! Drops the chart and the window (the window is closing or gone).
    void detach_workspace();
    [[nodiscard]] ovt_engine::OVTChartWidget* chart() const noexcept { return chart_.data(); }

    // --- WorkspaceReplayPort ------------------------------------------------------------
    [[nodiscard]] std::string replay_state_label() const override;
    [[nodiscard]] bool replay_is_at_end() const override;
    [[nodiscard]] std::int64_t replay_header_total_bars() const override;
    [[nodiscard]] std::optional<std::int64_t> current_position() const override;
    [[nodiscard]] std::optional<core::UtcTime> current_session_reference_datetime() const override;
    [[nodiscard]] std::string market_label() const override { return candle_context->market; }
    [[nodiscard]] std::optional<std::string> current_timeframe() const override;
    void change_workspace_timeframe(const std::string& timeframe) override;
    void sync_replay_controls() override;
    void refresh_indicators() override;
    void cancel_candle_replay_navigation(std::string_view reason) override;
    void interrupt_playback(std::string_view reason) override;
    void shutdown_runtime() override;
    void clear_chart_trade_interaction(std::string_view reason) override;
    //! "Save Simulation" (Ctrl+S) runs `handler` (none: nothing is saved).
    void set_save_handler(std::function<void()> handler) { save_handler_ = std::move(handler); }
    void save_simulation_shortcut() override;

private:
    void show_status(const std::string& text);

    std::string trading_mode_ = "Training Mode";
    replay::ReplayWorkspaceWindowPort* window_ = nullptr;
    QPointer<ovt_engine::OVTChartWidget> chart_;
    std::unique_ptr<replay::OVTChartCandlePort> chart_port_;
    std::unique_ptr<ShellTradingWorkspace> trading_;
    ShellIndicators* indicators_ = nullptr;
    std::unique_ptr<QObject> scheduling_context_;
    QMetaObject::Connection chart_destroyed_;
    std::function<void()> save_handler_;
};

}  // namespace tav::app
