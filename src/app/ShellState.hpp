// app/ShellState.hpp
//
// The composition root's one process-wide record: every long-lived service
// the shell builds, built once in a fixed order (later services take earlier
// ones as arguments), the services bound to the workspace rebuilt once the
// workspace exists, and the shut-down hooks that release them in order.
// Subsystems still to come are reached through the ports of shell_ports.hpp.
// Everything here belongs to the GUI thread.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/ReplayBusyFeedback.hpp"
#include "app/StartupWindow.hpp"
#include "app/workspace_ports.hpp"
#include "app/damaged_state_files.hpp"
#include "app/shell_ports.hpp"
#include "instruments/CurrencyConversionResult.hpp"
#include "instruments/forex_conversion.hpp"
#include "replay/ReplayTimer.hpp"
#include "setup/ReplayDataSelection.hpp"
#include "setup/ReplayRuntimePort.hpp"
#include "setup/SimulationConfig.hpp"
#include "storage/ApplicationLayout.hpp"
#include "storage/UserDataManager.hpp"

namespace tav::core {
class LogFile;
}

class QCoreApplication;

namespace tav::storage {
class DataManager;
class DataRepository;
class DatasetSourceCoordinator;
}  // namespace tav::storage
namespace tav::instruments {
class AccountConversionContext;
class ForexConversionPreflight;
class ForexCurrencyGraph;
class FrozenSessionConversionContext;
class FxcpBinder;
class FxcpStore;
class HistoricalFxConversionResolver;
class InternalForexConversionStore;
class LocalHistoricalRateSource;
}  // namespace tav::instruments
namespace tav::providers::dukascopy {
class DataSourceManager;
}  // namespace tav::providers::dukascopy
namespace tav::replay {
class TickTimeframePreparationCoordinator;
}
namespace tav::trading {
class AccountManager;
class PositionManager;
class TradeEngineAdapter;
class TradeIdGenerator;
}
namespace tav::setup {
class ReplayDataLoader;
class SessionManager;
}
namespace tav::setup_ui {
class SimulationSetupWindow;
class SetupWindowServices;
}
namespace tav::ui {
class PerfFinal001B2Telemetry;
}

namespace tav::app {

class ReplayWorkspaceWindow;
class ShellIndicators;
class ShellReplayRuntime;
class ShellChallenge;
class ShellJournal;
class ShellSimulationSaving;
class ShellSimulationRestore;
class WorkspaceLayoutManager;
class WorkspaceNews;

//! Shows one modal message box of `kind` ("critical", "information" or
//! "warning") over `parent`; tests record instead.
using MessagePresenter =
    std::function<void(QWidget* parent, const QString& kind, const QString& title, const QString& text)>;

//! Shows one modal warning (title, text); tests record instead.
using WarningPresenter = std::function<void(const QString& title, const QString& text)>;
//! Asks for a saved simulation file; nothing when cancelled.
using SimulationFileChooser = std::function<std::optional<QString>(QWidget* parent, const QString& folder)>;

struct ShellPorts {
    std::shared_ptr<WorkspaceWindowPort> workspace_window;
    std::shared_ptr<HistoricalDataManagerPort> historical_data_manager;
    std::shared_ptr<SimulationRuntimePort> simulation_runtime;
    std::shared_ptr<ChallengePort> challenges;
};

struct ShellOptions {
    //! The installation's folders; the running program's when unset.
    std::optional<storage::ApplicationLayout> layout;
    //! The dataset source coordinator; the process-wide one when null.
    std::shared_ptr<storage::DatasetSourceCoordinator> sources;
    //! Unset ports get the default stand-ins.
    ShellPorts ports;
    WarningPresenter warning_presenter;
    //! The simulation start's message boxes; unset: QMessageBox.
    MessagePresenter message_presenter;
    //! The playback timer (null: a Qt timer); tests drive playback by hand.
    std::function<std::unique_ptr<replay::ReplayTimer>()> playback_timer_factory;
    SimulationFileChooser simulation_file_chooser;
    storage::EnvironmentLookup environment;
};

class ShellState final : public LauncherActions {
public:
    //! Builds services 1 to 57 in order (stand-ins where a subsystem is still to come).
    explicit ShellState(ShellOptions options = {});
    ~ShellState() override;
    ShellState(const ShellState&) = delete;
    ShellState& operator=(const ShellState&) = delete;

    // --- Start-up steps ----------------------------------------------------------
    //! Creates the folders, moves legacy data, saves the settings file, then
    //! rebuilds the services bound to the workspace and re-syncs the runtime.
    void initialize_user_data_at_startup();
    //! Reloads the repository's storage; an invalid status shows exactly one
    //! "Market Data Folder Unavailable" warning. Start-up goes on either way.
    //! `before_warning` runs first when there is a warning to show (the
    //! application closes its stays-on-top splash there).
    void validate_market_data_storage_at_startup(const std::function<void()>& before_warning = {});
    //! Builds the opt-in telemetry over the Logs folder (hook six closes it).
    void create_telemetry();
    //! Re-registers the services with the simulation runtime, then binds the
    //! trade engine adapter: the running simulation's trading workspace binds
    //! it to its book, generator and providers; without one it gets the
    //! shell's account, book and trade-number generator, the replay's
    //! market-snapshot provider, the margin engine with the current trade
    //! symbol as symbol provider, and the commission, swap, spread and
    //! slippage engines. Start-up runs it after the telemetry and before the
    //! storage check; a start and a restore after replacing the account.
    void bind_trade_adapter();
    //! The binding of bind_trade_adapter alone, for a caller that re-registers
    //! the services itself (or has no new service to register).
    void rebind_trade_adapter();
    //! Connects the six quit hooks to `application`'s quit signal.
    void connect_quit_hooks(QCoreApplication& application);
    //! The hooks, in order; what the quit signal runs (once).
    void run_quit_hooks();
    //! Names of the hooks run so far, in order.
    [[nodiscard]] const std::vector<std::string>& quit_hooks_run() const noexcept { return quit_hooks_run_; }
    //! Builds the launcher (not shown).
    StartupWindow& create_startup_window();
    //! Builds a store that reads `file` when it is built: a damaged file is
    //! set aside and the store starts empty (reported once, after the splash).
    template <class Build>
    auto build_state_store(const std::filesystem::path& file, Build&& build) {
        return build_with_damaged_file_recovery(file, damaged_state_files, std::forward<Build>(build));
    }
    //! One warning naming the state files set aside during start-up, if any.
    void report_damaged_state_files();

    // --- Launcher actions ------------------------------------------------------------
    void open_simulation_setup() override;
    void load_saved_simulation() override;
    void open_historical_data() override;
    //! The setup window's load: restores the file at `path`; true when the restore completed.
    bool restore_saved_simulation(const std::string& path);

    // --- Shell helpers ------------------------------------------------------------------
    [[nodiscard]] std::optional<core::Json> current_challenge_presentation_session() const;
    //! Makes `context` the session's conversion context and closes the one it
    //! replaces (none: only closes).
    void activate_session_conversion_context(std::unique_ptr<instruments::AccountConversionContext> context);
    //! The session's money conversion: the active context, else the historical resolver.
    [[nodiscard]] instruments::CurrencyConversionResult resolve_replay_account_conversion(
        std::string_view source_currency, std::string_view account_currency, core::UtcTimeNs replay_timestamp,
        std::string_view instrument_symbol, const std::optional<instruments::RateValue>& market_price) const;

    // --- Simulation start ------------------------------------------------------------------
    //! Turns the setup window's configuration into a running replay with its
    //! workspace window shown; false (with its message box) when refused.
    bool start_simulation(const setup::SimulationConfig& config);
    //! The start speed and chart following the setup window chose.
    void set_replay_start_options(int speed, bool auto_scroll_chart);
    void show_warning(const QString& title, const QString& text) const;

    // --- Services (field names of the record) ---------------------------------------------
    std::unique_ptr<storage::UserDataManager> user_data_manager;
    //! The process log's warnings and errors, also in the workspace's Logs folder ("tavrello.log")
    //! from the moment the workspace manager exists; absent when the file cannot be opened.
    std::unique_ptr<core::LogFile> process_log;
    std::unique_ptr<storage::DataManager> data_manager;
    std::unique_ptr<storage::DataRepository> data_repository;
    //! The local-file helpers and Dukascopy jobs over the repository's storage
    //! path; building it removes merge temporaries a crash left behind. Absent
    //! when OVT_DUKASCOPY_BACKEND names no backend.
    std::unique_ptr<providers::dukascopy::DataSourceManager> data_source_manager;
    std::unique_ptr<instruments::InternalForexConversionStore> forex_conversion_store;
    std::unique_ptr<instruments::ForexCurrencyGraph> forex_currency_graph;
    std::unique_ptr<instruments::ForexConversionPreflight> forex_conversion_preflight;
    std::unique_ptr<instruments::FxcpStore> fxcp_store;
    std::unique_ptr<instruments::FxcpBinder> fxcp_binder;
    std::unique_ptr<instruments::LocalHistoricalRateSource> historical_fx_rate_source;
    std::unique_ptr<instruments::HistoricalFxConversionResolver> historical_fx_conversion_resolver;
    std::unique_ptr<replay::TickTimeframePreparationCoordinator> tick_background_preparation_coordinator;
    std::unique_ptr<trading::AccountManager> account_manager;
    std::unique_ptr<trading::PositionManager> position_manager;
    //! The visible order numbers while no simulation runs (a simulation's
    //! trading workspace numbers its trades with a generator of its own).
    std::shared_ptr<trading::TradeIdGenerator> trade_id_generator;
    //! The one trade engine adapter of the process: every simulation's trading
    //! workspace trades through it, and the runtime holds it.
    std::shared_ptr<trading::TradeEngineAdapter> trade_engine_adapter;
    std::unique_ptr<setup::SessionManager> session_manager;
    std::unique_ptr<tav::ui::PerfFinal001B2Telemetry> perf_final_001b2_telemetry;
    std::unique_ptr<instruments::AccountConversionContext> active_session_conversion_context;
    std::unique_ptr<WorkspaceLayoutManager> workspace_layout_manager;
    //! The candle replay services and the workspace window's replay port.
    std::shared_ptr<ShellReplayRuntime> replay_runtime;
    //! The indicator managers over the workspace's Config folder and their glue.
    std::unique_ptr<ShellIndicators> indicators;
    //! "Save Simulation" and save-as, with the current simulation path.
    std::unique_ptr<ShellSimulationSaving> simulation_saving;
    //! Reopening saved simulations and the teardown before a new one.
    std::unique_ptr<ShellSimulationRestore> simulation_restore;
    //! The journals, the pending-journal queue and the journal panel over the Journal folder.
    std::shared_ptr<ShellJournal> journal;
    //! The news engine, the notifications and the workspace's news (one for the process).
    std::shared_ptr<WorkspaceNews> news;
    //! The prop-firm challenge stack, built once.
    std::shared_ptr<ShellChallenge> challenge;
    //! What the workspace window is built on.
    ShellContext shell_context;
    ShellPorts ports;

    // --- State fields ------------------------------------------------------------------------
    ReplayBusyFeedback _active_replay_busy_feedback;
    int visible_bars = 300;
    std::string current_mode = "Training Mode";
    std::string replay_mode = "Candle Replay";
    bool auto_follow_current_candle = true;
    bool new_simulation_requested = false;
    std::optional<core::UtcTime> debug_replay_start_timestamp;
    int replay_start_speed = 1;
    QPointer<ReplayWorkspaceWindow> workspace_window;
    setup::ReplayDataSelection data_selection;
    QPointer<StartupWindow> startup_window;
    DamagedStateFiles damaged_state_files;

    [[nodiscard]] const storage::ApplicationLayout& layout() const noexcept { return layout_; }
    [[nodiscard]] storage::DatasetSourceCoordinator& dataset_sources() const;
    [[nodiscard]] setup_ui::SimulationSetupWindow* manager_window() const;

    //! The data loader of the current selection (built on first use).
    [[nodiscard]] setup::ReplayDataLoader& replay_data_loader();

private:
    friend class ShellSimulationRestore;
    //! (Re)opens process_log in the workspace's Logs folder.
    void open_process_log();
    void build_workspace_services();
    //! The data source manager and the orchestrator factory of first-generation downloads.
    void build_dukascopy_services();
    void build_conversion_objects();
    void build_shell_context();
    void build_drawing_tools();
    void build_indicators();
    void build_journal();
    bool run_simulation_start(setup::SimulationConfig config);
    //! Runs a step of a tick start; a failure runs `refused` and shows its
    //! refusal ("Tick Replay Timezone" or "Tick Replay Failed").
    bool judge_tick_start(const std::function<void()>& step, const std::function<void()>& refused);
    //! A modal box over `parent` (null: the setup window).
    void show_message(const char* kind, std::string_view title, const QString& text, QWidget* parent = nullptr) const;
    void close_workspace_window();

    storage::ApplicationLayout layout_;
    storage::EnvironmentLookup environment_;
    std::shared_ptr<storage::DatasetSourceCoordinator> sources_;
    WarningPresenter warning_presenter_;
    MessagePresenter message_presenter_;
    SimulationFileChooser simulation_file_chooser_;
    std::unique_ptr<setup::ReplayRuntimePort> replay_runtime_port_;
    std::unique_ptr<setup::ReplayDataLoader> replay_data_loader_;
    std::unique_ptr<setup_ui::SetupWindowServices> setup_services_;
    std::unique_ptr<setup_ui::SimulationSetupWindow> manager_window_;
    std::unique_ptr<StartupWindow> owned_startup_window_;
    std::unique_ptr<QObject> quit_connection_owner_;
    std::vector<std::string> quit_hooks_run_;
    bool quit_hooks_done_ = false;
};

}  // namespace tav::app
