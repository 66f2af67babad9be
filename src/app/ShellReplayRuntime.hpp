// app/ShellReplayRuntime.hpp
//
// The candle replay as the shell runs it: the long-lived replay services the
// composition root builds once (timeframe manager, the MAX-capable playback
// coordinator, the replay manager with its warm-up bars, the projection gate,
// the candle replay context, publisher and step, the unit executor, the
// command executors with their controller, the control state and the
// timeframe switch), the tick replay beside them (the tick shell with its unit
// executor, its commands and its side of the timeframe switch), and the
// workspace window's replay port over them. A new simulation loads its source
// and positions the cursor, or sets up its tick replay; a workspace window
// binds its chart when built and releases it when it closes (or is
// destroyed). The playback coordinator asks for the executor of the replay
// mode at every slice. GUI thread only.
#pragma once

#include <QObject>
#include <QPointer>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "app/workspace_ports.hpp"
#include "core/CandleSeries.hpp"
#include "drawing/DrawingTimeSource.hpp"
#include "replay/CandleProjectionPublisher.hpp"
#include "replay/CandleReplayContext.hpp"
#include "replay/CandleReplayStep.hpp"
#include "replay/ReplayControlState.hpp"
#include "replay/ReplayManager.hpp"
#include "replay/ReplayPlaybackCoordinator.hpp"
#include "replay/ReplayShell.hpp"
#include "replay/TickReplayShell.hpp"
#include "replay/TimeframeManager.hpp"
#include "replay/TimeframeSwitcher.hpp"
#include "replay/replay_timeframe_projection.hpp"
#include "setup/ReplayDataSelection.hpp"
#include "setup/SimulationConfig.hpp"
#include "storage/ApplicationLayout.hpp"
#include "trading_ui/TradingWorkspace.hpp"
#include "ui/performance/ReplayDiagnosticTraces.hpp"

namespace tav::replay {
class OVTChartCandlePort;
struct PreparationWork;
class TickTimeframePreparationCoordinator;
}  // namespace tav::replay
namespace tav::storage {
class DatasetSourceCoordinator;
}
namespace tav::drawing {
class DrawingScene;
}
namespace tav::ui {
class PerfFinal001B2Telemetry;
}

namespace tav::app {

class ShellIndicators;
class ShellReplayDiagnostics;
class ShellTradingWorkspace;
class WorkspaceNews;

//! The bound chart as the drawings' time source: its own timestamp
//! projection over the candles it holds. A gone chart holds none.
class ChartDrawingTimes final : public drawing::AuthoritativeTimeSource {
public:
    explicit ChartDrawingTimes(ovt_engine::OVTChartWidget& chart);
    [[nodiscard]] std::optional<core::UtcTime> logical_to_drawing_time(double logical) const override;
    [[nodiscard]] double drawing_time_to_logical(core::UtcTime time) const override;
    [[nodiscard]] std::int64_t drawing_time_domain_size() const override;

private:
    QPointer<ovt_engine::OVTChartWidget> chart_;
};

//! The warm-up bars the replay manager is built with.
inline constexpr std::int64_t REPLAY_WARMUP_BARS = 300;

//! What the tick replay takes from the composition root; each part may be empty.
struct ShellTickReplayServices {
    //! The background timeframe preparation, superseded by every tick set-up.
    replay::TickTimeframePreparationCoordinator* preparation = nullptr;
    //! The dataset source coordinator: its session advances with every set-up,
    //! and the history provider of a VAZA replay reads under its leases.
    std::shared_ptr<storage::DatasetSourceCoordinator> sources;
    //! The dataset's identity for the history provider (the given symbol, else the context's).
    std::function<replay::TickPreparationInstrument(const std::string& symbol)> provider_identity;
    //! Re-registers the running services with the simulation runtime.
    std::function<void()> sync_runtime_references;
};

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
    std::unique_ptr<replay::TickReplayShell> tick_replay;
    std::unique_ptr<replay::TickReplayUnitExecutor> tick_replay_unit_executor;
    std::unique_ptr<replay::ReplayShell> replay_shell;
    std::unique_ptr<replay::ReplayControlState> replay_controls;
    std::unique_ptr<replay::TimeframeSwitcher> timeframe_switcher;
    //! The cost, margin and stop-out engines every simulation's trading workspace shares.
    trading_ui::TradingWorkspaceEngines trading_engines;
    //! The timeframe-switch trace (its last entries, printed while switched on)
    //! and the always-on hand-off trace of what historical context reaches the replay.
    tav::ui::ReplayDiagnosticTraces replay_diagnostic_traces;
    //! One hand-off entry, with the first and last time of `candles` (null: none given).
    void trace_historical_context_handoff(std::string_view point, const core::Json& values,
                                          const core::CandleSeries* candles);
    //! The hand-off point "final_rendered": a fresh view reached the chart, with the chart model's candles.
    void trace_final_rendered(std::int64_t progress_position, std::int64_t chart_current_bar);

    [[nodiscard]] replay::ReplayApplicationController& replay_application_controller() {
        return replay_shell->controller();
    }

    // --- a new simulation ---------------------------------------------------------
    //! The loaded one-minute source and its identity; the trading mode for the controls.
    void load_source(std::shared_ptr<const core::CandleSeries> source, std::string symbol, std::string market,
                     std::string selected_csv_path, std::string trading_mode);
    //! What the running simulation was started on: the setup's data selection
    //! and the dataset's symbol as they were at its start. The setup window may
    //! select and load other data later (a start it refuses leaves this one
    //! running), so the running session reads its own copy.
    struct SessionDataset {
        setup::ReplayDataSelection selection;
        std::string symbol;
    };
    void set_session_dataset(SessionDataset dataset) { session_dataset_ = std::move(dataset); }
    [[nodiscard]] const SessionDataset& session_dataset() const noexcept { return session_dataset_; }
    //! The running simulation's instrument context; null without one.
    [[nodiscard]] const instruments::ReplayInstrumentContext* session_instrument_context() const noexcept {
        const auto& context = session_dataset_.selection.active_replay_instrument_context;
        return context ? &*context : nullptr;
    }
    //! Selects the timeframe, finds the source cursor of `start` and rebuilds the projection there.
    void position_candle_replay(const std::string& timeframe, core::UtcTime start);
    //! The services the tick replay works with (set once the composition root has built them).
    void set_tick_services(ShellTickReplayServices services);
    //! Sets up the tick replay of `config` (its tick path, timeframe, symbol and
    //! start) after `load_source`: the tick shell's set-up, whose errors pass
    //! out with nothing of the new replay left, then the engine is handed to
    //! the commands. A restore gives its saved tick and history target and
    //! rebuilds the forming candle.
    void position_tick_replay(const setup::SimulationConfig& config,
                              std::optional<std::int64_t> start_tick_index = std::nullopt,
                              std::optional<int> historical_context_bars = std::nullopt,
                              bool reconstruct_current_candle = false);
    //! Opens the tick file of `config` and finds its start, leaving the running
    //! replay as it is; the set-up's file errors pass out. `symbol` stands for
    //! a configuration that names none (the dataset's symbol the start will load).
    [[nodiscard]] replay::OpenedTickReplay open_tick_replay(const setup::SimulationConfig& config,
                                                            const std::string& symbol,
                                                            std::optional<std::int64_t> start_tick_index = std::nullopt,
                                                            bool reconstruct_current_candle = false);
    //! position_tick_replay over a file already opened by open_tick_replay.
    void position_tick_replay(const setup::SimulationConfig& config, replay::OpenedTickReplay opened);
    //! Drops the tick replay (a new simulation, or a failed tick start).
    void clear_tick_replay() noexcept;
    //! The replay mode is tick replay and its engine exists.
    [[nodiscard]] bool tick_replay_running() const;
    //! The candles of the selected timeframe as the chart shows them: the tick
    //! replay's own table (brought up to date), else the projection's; null before a replay.
    [[nodiscard]] std::shared_ptr<const core::CandleSeries> shown_candles();
    //! Builds the simulation's trading workspace (replacing the previous one) and
    //! plugs its hooks into the candle replay step. Call after positioning the replay.
    void start_trading_workspace(const setup::SimulationConfig& config, const std::filesystem::path& workspace_folder,
                                 const std::filesystem::path& journal_folder);
    //! The workspace's indicators, refreshed after each published replay step (null: none).
    void set_indicators(ShellIndicators* indicators);
    [[nodiscard]] ShellIndicators* indicators() const noexcept { return indicators_; }
    //! The workspace's news: the trading workspaces' news port, the chart's markers
    //! after every view update (null: none).
    void set_news(WorkspaceNews* news) noexcept { news_ = news; }
    [[nodiscard]] WorkspaceNews* news() const noexcept { return news_; }
    //! The running simulation's trading workspace; null before the first simulation.
    [[nodiscard]] ShellTradingWorkspace* trading() const noexcept { return trading_.get(); }
    //! The application's one trade engine adapter, which every simulation's
    //! trading workspace trades through, and what binds it while no workspace
    //! exists (run as soon as a replaced workspace is gone). Without one each
    //! workspace builds an adapter of its own.
    void set_trade_engine_adapter(std::shared_ptr<trading::TradeEngineAdapter> adapter,
                                  std::function<void()> bind_without_workspace);
    [[nodiscard]] const std::shared_ptr<trading::TradeEngineAdapter>& trade_engine_adapter() const noexcept {
        return trade_engine_adapter_;
    }
    //! The market at the replay cursor: the running simulation's workspace's
    //! snapshot, else the replay's own (none before a replay has a candle or tick).
    [[nodiscard]] std::optional<trading::MarketSnapshot> current_replay_market_snapshot() const;
    //! The symbol trades are margined under: the workspace's, else the loaded dataset's.
    [[nodiscard]] std::string current_trade_symbol() const;

    // --- the workspace window -------------------------------------------------------
    //! Binds a freshly built chart: the chart port, the command delegate and the speed parser.
    void attach_chart(ovt_engine::OVTChartWidget& chart);
    //! The window the controls report to (null: none).
    void set_workspace_window(replay::ReplayWorkspaceWindowPort* window);
    //! Drops the chart and the window (the window is closing or gone).
    void detach_workspace();
    [[nodiscard]] ovt_engine::OVTChartWidget* chart() const noexcept { return chart_.data(); }

    // --- drawings and diagnostics of the timeframe switches ------------------------
    //! Where drawings place times: the chart while it holds candles, else the
    //! causal candle table; empty without either.
    [[nodiscard]] drawing::DrawingTimeSource drawing_time_source() const;
    //! The drawings a switch captures before and re-maps after it (null: none).
    void set_drawing_scene_source(std::function<drawing::DrawingScene*()> source) {
        drawing_scene_source_ = std::move(source);
    }
    //! The opt-in telemetry the switches record into (null: none).
    void set_telemetry(tav::ui::PerfFinal001B2Telemetry* telemetry) noexcept { telemetry_ = telemetry; }
    //! One telemetry record of a timeframe switch or of the background preparation
    //! (nothing while the telemetry is off). A work adds its `request_id`,
    //! `requested_timeframe`, `source_generation` and `session_generation`
    //! (given fields win); "TIMEFRAME_SWITCH" is a timed record. The only
    //! member callable from the preparation worker: its events, and any call
    //! off the GUI thread, are recorded without the GUI-owned context.
    void record_tick_async_event(std::string_view event, const replay::PreparationWork* work,
                                 const core::Json& fields);
    //! Where the replay diagnostics read their switches (at every call) and
    //! write their files (the application root's artifacts folder).
    void set_diagnostic_environment(storage::EnvironmentLookup environment, std::filesystem::path artifacts_directory);
    //! ORVD_ENABLE_REPLAY_DIAGNOSTICS or ORVD_TRACE_REPLAY_INIT is exactly "1".
    [[nodiscard]] bool replay_diagnostics_enabled() const;
    //! While the replay diagnostics are on: prints "[REPLAY_INIT_STATE] " and the
    //! replay's state under `label` and appends the same record to
    //! replay_init_state.jsonl in the artifacts folder. Nothing otherwise.
    void debug_replay_initialization_state(std::string_view label, std::optional<core::UtcTime> replay_start,
                                           int visible_bars);
    //! What the timing diagnostics record about the candle replay: symbol, market,
    //! mode, timeframe, dataset bounds, counts, indicators, playback and the last publication.
    [[nodiscard]] core::Json large_candle_perf_diagnostic_context() const;

    // --- WorkspaceReplayPort ------------------------------------------------------------
    [[nodiscard]] std::string replay_state_label() const override;
    [[nodiscard]] bool replay_is_at_end() const override;
    [[nodiscard]] std::int64_t replay_header_total_bars() const override;
    [[nodiscard]] std::optional<std::int64_t> current_position() const override;
    [[nodiscard]] std::pair<std::int64_t, std::int64_t> replay_progress_extent() const override;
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
    //! What the window's close asks of the challenge engine.
    void set_challenge_flush(std::function<void(std::string_view reason)> flush) { challenge_flush_ = std::move(flush); }
    void flush_challenge_runtime_state(std::string_view reason) override {
        if (challenge_flush_) {
            challenge_flush_(reason);
        }
    }
    void save_simulation_shortcut() override;

private:
    void show_status(const std::string& text);
    //! The bound chart's part of a "[REPLAY_INIT_STATE]" record: its model,
    //! camera, chart space, playback window, candle cache and render range.
    void add_chart_initialization_state(core::Json& record);
    [[nodiscard]] replay::TimeframeSwitchHooks timeframe_switch_hooks();
    [[nodiscard]] drawing::DrawingScene* drawing_scene() const;
    //! The panel's session (the active session preset at the replay time) and the current spread.
    [[nodiscard]] std::pair<std::string, std::string> trader_utility_values() const;
    //! The tick shell, its executor and the hooks it reaches the window with (ShellReplayRuntimeTick.cpp).
    void build_tick_replay();
    [[nodiscard]] replay::TickReplayPorts tick_replay_ports();
    //! The simulation's trading workspace on the tick unit (none: null hooks).
    void bind_tick_trading_hooks();
    //! The tick mode around a tick set-up; a set-up that fails leaves candle mode.
    void enter_tick_replay(const replay::TickReplaySetupConfig& setup, const std::function<void()>& set_up);
    //! A timer callback's exception boundary: a failure is logged, `recover`
    //! restores a consistent state and the status bar says what went wrong.
    void run_guarded_on_loop(std::string_view what, const std::function<void()>& work,
                             const std::function<void()>& recover) noexcept;

    std::string trading_mode_ = "Training Mode";
    SessionDataset session_dataset_;
    replay::ReplayWorkspaceWindowPort* window_ = nullptr;
    QPointer<ovt_engine::OVTChartWidget> chart_;
    std::unique_ptr<replay::OVTChartCandlePort> chart_port_;
    std::unique_ptr<ChartDrawingTimes> chart_times_;
    std::function<drawing::DrawingScene*()> drawing_scene_source_;
    tav::ui::PerfFinal001B2Telemetry* telemetry_ = nullptr;
    std::unique_ptr<ShellReplayDiagnostics> diagnostics_;
    storage::EnvironmentLookup diagnostic_environment_;
    std::filesystem::path artifacts_directory_;
    std::thread::id gui_thread_ = std::this_thread::get_id();
    std::unique_ptr<ShellTradingWorkspace> trading_;
    std::shared_ptr<trading::TradeEngineAdapter> trade_engine_adapter_;
    std::function<void()> bind_adapter_without_workspace_;
    ShellIndicators* indicators_ = nullptr;
    WorkspaceNews* news_ = nullptr;
    std::unique_ptr<QObject> scheduling_context_;
    QMetaObject::Connection chart_destroyed_;
    std::function<void()> save_handler_;
    std::function<void(std::string_view)> challenge_flush_;
    ShellTickReplayServices tick_services_;
};

}  // namespace tav::app
