// app/ShellState.cpp
#include "app/ShellState.hpp"

#include "replay/TickReplayStack.hpp"

#include <QCoreApplication>
#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <exception>
#include <type_traits>
#include <variant>

#include "app/ShellChartKeys.hpp"
#include "controllers/DrawingDragController.hpp"
#include "controllers/ui/drawing_controller_qt.hpp"
#include "app/ShellHistoricalDataManager.hpp"
#include "providers/ui/ApplicationWorkerRegistry.hpp"
#include "app/ShellIndicators.hpp"
#include "app/ShellTradingWorkspace.hpp"
#include "app/WorkspaceChartInput.hpp"
#include "app/WorkspaceNews.hpp"
#include "app/TerminalPanelWorkspaceTerminal.hpp"
#include "app/WorkspaceTradingPanel.hpp"
#include "app/ShellChallenge.hpp"
#include "app/ShellJournal.hpp"
#include "app/ShellNewsManager.hpp"
#include "app/ShellSimulationSaving.hpp"
#include "app/ShellSimulationRestore.hpp"
#include "app/WorkspaceDrawingTools.hpp"
#include "drawing/DrawingToolRegistry.hpp"
#include "drawing/DrawingWorkspacePreferences.hpp"
#include "drawing/FavoriteDrawingManager.hpp"
#include "journal/StreamedJournalEntries.hpp"
#include "app/ReplayWorkspaceWindow.hpp"
#include "app/ShellReplayRuntime.hpp"
#include "app/WorkspaceLayoutManager.hpp"
#include "app/help_actions.hpp"
#include "app/public_resources.hpp"
#include "app/shell_constants.hpp"
#include "app/simulation_conversion.hpp"
#include "app/shell_helpers.hpp"
#include "app/shell_resources.hpp"
#include "core/EnumText.hpp"
#include "core/IsoTime.hpp"
#include "core/Log.hpp"
#include "core/LogFile.hpp"
#include "core/StaleTemporaries.hpp"
#include "instruments/ConversionContextError.hpp"
#include "providers/data_providers/IDukascopyOrchestrator.hpp"
#include "providers/data_source_manager/DataSourceManager.hpp"
#include "providers/rezir_downloader/RezirDownloader.hpp"
#include "providers/data_source_manager/DukascopyDownloadSettings.hpp"
#include "providers/data_source_manager/UnavailableRezirDownloader.hpp"
#include "instruments/ForexConversionPreflight.hpp"
#include "instruments/ForexCurrencyGraph.hpp"
#include "instruments/FrozenSessionConversionContext.hpp"
#include "instruments/FxcpBinder.hpp"
#include "instruments/FxcpStore.hpp"
#include "instruments/HistoricalFxConversionResolver.hpp"
#include "instruments/InternalForexConversionStore.hpp"
#include "instruments/LocalHistoricalRateSource.hpp"
#include "instruments/repository_context_bridge.hpp"
#include "news/DOZAWriter.hpp"
#include "replay/ReplaySpeedPreset.hpp"
#include "replay/TickTimeframePreparationCoordinator.hpp"
#include "replay/tick_preparation_text.hpp"
#include "setup/ReplayDataLoader.hpp"
#include "setup/SessionManager.hpp"
#include "setup/SimulationEngineRestore.hpp"
#include "setup/ui/SetupWindowServices.hpp"
#include "setup/ui/SimulationSetupWindow.hpp"
#include "storage/DataManager.hpp"
#include "storage/DataRepository.hpp"
#include "storage/DatasetSourceCoordinator.hpp"
#include "storage/StorageSettings.hpp"
#include "storage/market_data_library.hpp"
#include "storage/replay_timestamp_comparison.hpp"
#include "storage/TickStore.hpp"
#include "trading/AccountManager.hpp"
#include "trading/PositionManager.hpp"
#include "trading/adapter/TradeEngineAdapter.hpp"
#include "trading/adapter/TradeIdGenerator.hpp"
#include "trading/SpreadEngine.hpp"
#include "trading/history/TradeHistoryManager.hpp"
#include "trading/snapshot_prices.hpp"
#include "ui/guarded.hpp"
#include "ui/performance/DeveloperArtifactPaths.hpp"
#include "ui/performance/PerfFinal001B2Telemetry.hpp"
#include "ui/performance/ReplayDiagnosticTraces.hpp"
#include "ui/qt_text.hpp"

namespace tav::app {
namespace {

auto shell_state_logger() { return core::get_logger("tavrello"); }

constexpr const char* PROCESS_LOG_FILE_NAME = "tavrello.log";

using tav::ui::qs;

//! What the setup window asks of the running program, answered by the shell.
class ShellSetupServices final : public setup_ui::SetupWindowServices {
public:
    explicit ShellSetupServices(ShellState& shell) : shell_(shell) {}

    void start_simulation(const setup::SimulationConfig& config) override { (void)shell_.start_simulation(config); }
    void set_replay_start_options(const setup_ui::ReplayStartOptions& options) override {
        shell_.set_replay_start_options(options.speed, options.auto_scroll_chart);
    }
    [[nodiscard]] bool workspace_window_exists() const override {
        return shell_.workspace_window != nullptr || shell_.ports.workspace_window->workspace_window_exists();
    }
    void show_launcher() override {
        if (shell_.startup_window) {
            shell_.startup_window->show();
        }
    }
    void hide_launcher() override {
        if (shell_.startup_window) {
            shell_.startup_window->hide_and_release();
        }
    }
    void restore_saved_simulation(const std::string& path) override { (void)shell_.restore_saved_simulation(path); }
    void open_historical_data(QWidget* parent, const setup_ui::HistoricalDataCallbacks& callbacks) override {
        shell_.ports.historical_data_manager->open(parent, callbacks.replay_timezone, callbacks.account_currency,
                                                   callbacks.library_changed);
    }
    void open_news_manager(QWidget* parent) override {
        open_news_manager_dialog(parent, shell_.layout().project_root);
    }
    void configure_news_notifications(const setup::SimulationConfig& config) override {
        shell_.news->configure_news_notifications(config);
    }
    void refresh_news_markers(const setup::SimulationConfig& /*config*/) override {
        shell_.news->refresh_news_chart_markers();
    }
    void clear_news_notification_history() override { shell_.news->clear_news_notification_history(); }

    [[nodiscard]] std::vector<setup_ui::ChallengeChoice> enabled_challenges() const override {
        return shell_.challenge->enabled_challenges();
    }
    [[nodiscard]] std::string selected_challenge_id() const override {
        return shell_.challenge->challenge_manager().selected_challenge_id();
    }
    void select_challenge(const std::string& challenge_id) override { shell_.challenge->select_challenge(challenge_id); }
    [[nodiscard]] std::optional<std::string> challenge_configuration_refusal() const override {
        return shell_.challenge->challenge_configuration_refusal();
    }
    void open_challenge_configuration(QWidget* parent) override { shell_.challenge->open_challenge_configuration(parent); }

private:
    ShellState& shell_;
};

//! What the data loading asks of the running replay: a new tick market context
//! supersedes the background timeframe preparation of the replay before it.
class ShellDataLoadRuntime final : public setup::ReplayRuntimePort {
public:
    ShellDataLoadRuntime(replay::TickTimeframePreparationCoordinator& preparation, ShellReplayRuntime& runtime,
                         const storage::DataManager& data_manager)
        : preparation_(&preparation), runtime_(&runtime), data_manager_(&data_manager) {}

    void supersede_timeframe_preparation() override { preparation_->supersede(); }
    [[nodiscard]] std::string current_timeframe() const override {
        return runtime_->current_timeframe().value_or(std::string());
    }
    //! Every stage of a load is traced with its candles (else the data manager's) and the loaded identity.
    void record_handoff_stage(std::string_view stage) override {
        record_handoff_candles(stage, data_manager_->source_df());
    }
    void record_handoff_candles(std::string_view stage, const core::CandleSeries& candles) override {
        core::Json values = core::Json::object();
        values["symbol"] = data_manager_->symbol;
        values["source_timeframe"] = data_manager_->source_timeframe;
        runtime_->trace_historical_context_handoff(stage, values, &candles);
    }

private:
    replay::TickTimeframePreparationCoordinator* preparation_;
    ShellReplayRuntime* runtime_;
    const storage::DataManager* data_manager_;
};

//! The Help menu's entries over the help resources; the window warns on failure.

//! The dataset's identity for the tick history provider's cache keys and
//! preparation requests, from the active instrument context.
replay::TickPreparationInstrument tick_provider_identity(const setup::ReplayDataSelection& selection,
                                                         const std::string& symbol) {
    replay::TickPreparationInstrument identity;
    const auto& context = selection.active_replay_instrument_context;
    std::string chosen = symbol;
    if (chosen.empty() && context) {
        chosen = context->display_symbol().empty() ? context->instrument_id() : context->display_symbol();
    }
    identity.symbol = replay::trimmed_upper(chosen);
    if (context) {
        identity.provider = replay::trimmed(context->provider_id());
        identity.market_id = std::string(core::enum_text(context->market_id()));
        identity.timezone_name = replay::trimmed(context->timezone_name());
        identity.calendar_id = replay::trimmed(context->calendar_id());
        identity.calendar_version = replay::trimmed(context->calendar_version());
    }
    if (identity.timezone_name.empty()) {
        identity.timezone_name = "UTC";
    }
    return identity;
}

//! The telemetry's text form of a speed: "1" ... "1000" or "MAX".
std::string replay_speed_text(const replay::ReplaySpeedValue& speed) {
    try {
        return std::string(replay::preset_value(replay::replay_speed_preset(speed)));
    } catch (const std::exception&) {
        return std::visit(
            [](const auto& value) -> std::string {
                if constexpr (std::is_same_v<std::decay_t<decltype(value)>, std::int64_t>) {
                    return std::to_string(value);
                } else if constexpr (std::is_same_v<std::decay_t<decltype(value)>, std::string>) {
                    return value;
                } else {
                    return std::string(replay::preset_value(value));
                }
            },
            speed);
    }
}

}  // namespace

ShellState::ShellState(ShellOptions options)
    : ports(std::move(options.ports)),
      layout_(options.layout ? std::move(*options.layout) : storage::ApplicationLayout::of_running_program()),
      environment_(options.environment ? std::move(options.environment) : storage::process_environment()),
      sources_(std::move(options.sources)), warning_presenter_(std::move(options.warning_presenter)),
      message_presenter_(std::move(options.message_presenter)),
      simulation_file_chooser_(std::move(options.simulation_file_chooser)) {
    if (!sources_) {
        // The process-wide coordinator outlives every shell.
        sources_ = std::shared_ptr<storage::DatasetSourceCoordinator>(&storage::dataset_source_coordinator(),
                                                                      [](storage::DatasetSourceCoordinator*) {});
    }
    if (!ports.workspace_window) {
        ports.workspace_window = std::make_shared<WorkspaceWindowPort>();
    }
    if (!ports.historical_data_manager) {
        ports.historical_data_manager =
            std::make_shared<ShellHistoricalDataManagerPort>([this] { return data_repository.get(); });
    }
    if (!ports.simulation_runtime) {
        ports.simulation_runtime = std::make_shared<SimulationRuntimePort>();
    }

    // 1: the workspace folder manager. 2-11: the challenge stack.
    user_data_manager = std::make_unique<storage::UserDataManager>(layout_, std::nullopt, environment_);
    // Before any service is built: the files the services' start-up sweeps
    // remove are recorded in the workspace's log.
    open_process_log();
    challenge = std::make_shared<ShellChallenge>(user_data_manager->get_config_directory() / "prop_firm_challenges.json",
                                                 user_data_manager->get_workspace_directory() / "challenge_sessions.json");
    if (!ports.challenges) {
        ports.challenges = challenge;
    }
    // 13-23: candle loader, repository, conversion objects.
    data_manager = std::make_unique<storage::DataManager>();
    build_workspace_services();
    // 27: the background tick preparation, without event sink until the telemetry exists.
    tick_background_preparation_coordinator = std::make_unique<replay::TickTimeframePreparationCoordinator>(sources_);
    // 28-29.
    account_manager = std::make_unique<trading::AccountManager>(10000.0);
    position_manager = std::make_unique<trading::PositionManager>(*account_manager);
    // 31-32: the trade-number generator and the one trade engine adapter over
    // the account and book; its providers and engines are bound at start-up.
    trade_id_generator = std::make_shared<trading::TradeIdGenerator>();
    trading::TradeEngineAdapterOptions adapter_options;
    adapter_options.trade_id_generator = trade_id_generator;
    // Money in the instrument's currency reaches the account through the
    // session's conversion (the active context, else the historical resolver).
    adapter_options.currency_conversion_resolver = [this](const std::string& source, const std::string& account,
                                                          core::UtcTime at, const instruments::Instrument& instrument,
                                                          double market_price) {
        return resolve_replay_account_conversion(source, account, core::to_utc_time_ns(at), instrument.symbol(),
                                                 instruments::RateValue(market_price));
    };
    trade_engine_adapter =
        std::make_shared<trading::TradeEngineAdapter>(*position_manager, *account_manager, std::move(adapter_options));
    // The replay services and what the workspace window is built on.
    workspace_layout_manager = std::make_unique<WorkspaceLayoutManager>();
    replay_runtime = std::make_shared<ShellReplayRuntime>(
        options.playback_timer_factory ? options.playback_timer_factory() : nullptr);
    replay_runtime->set_trade_engine_adapter(trade_engine_adapter, [this] { rebind_trade_adapter(); });
    replay_runtime_port_ =
        std::make_unique<ShellDataLoadRuntime>(*tick_background_preparation_coordinator, *replay_runtime, *data_manager);
    ShellTickReplayServices tick_services;
    tick_services.preparation = tick_background_preparation_coordinator.get();
    tick_services.sources = sources_;
    tick_services.provider_identity = [this](const std::string& symbol) {
        return tick_provider_identity(data_selection, symbol);
    };
    tick_services.sync_runtime_references = [this] { ports.simulation_runtime->sync_references(); };
    replay_runtime->set_tick_services(std::move(tick_services));
    // The one news engine and notification manager, before any window.
    news = std::make_shared<WorkspaceNews>(*replay_runtime, [this] { return user_data_manager->get_news_directory(); });
    replay_runtime->set_news(news.get());
    build_shell_context();
}

ShellState::~ShellState() {
    // Windows first: they hold pointers into the services.
    if (workspace_window) {
        workspace_window->teardown();
        delete workspace_window.data();
    }
    replay_runtime->set_trade_engine_adapter(trade_engine_adapter, {});
    manager_window_.reset();
    owned_startup_window_.reset();
    replay_data_loader_.reset();
}

storage::DatasetSourceCoordinator& ShellState::dataset_sources() const { return *sources_; }

setup_ui::SimulationSetupWindow* ShellState::manager_window() const { return manager_window_.get(); }

void ShellState::build_workspace_services() {
    data_repository = std::make_unique<storage::DataRepository>(
        storage::StorageSettings(storage::UserDataManager(layout_, std::nullopt, environment_)),
        instruments::replay_context_form_builder());
    build_dukascopy_services();
    build_conversion_objects();
    session_manager = std::make_unique<setup::SessionManager>(user_data_manager->get_sessions_directory());
    // A continued session's legacy journal is read with the file, straight into its entries.
    session_manager->read_journal_with([] { return std::make_shared<journal::StreamedJournalEntries>(); });
    simulation_saving = std::make_unique<ShellSimulationSaving>(*this, [this](const QString& title, const QString& text) {
        QWidget* parent = workspace_window.data();
        if (message_presenter_) {
            message_presenter_(parent, QStringLiteral("critical"), title, text);
        } else {
            QMessageBox::critical(parent, title, text);
        }
    });
    simulation_restore = std::make_unique<ShellSimulationRestore>(*this);
}

void ShellState::build_dukascopy_services() {
    data_source_manager.reset();
    // The Rezir service has no address built in: OVT_REZIR_SERVER_URL or the
    // user's download settings give it, read again by every new download.
    // Without one the Rezir slot keeps the stand-in that fails every Rezir
    // call, and downloads start on the hourly datafeed.
    providers::dukascopy::install_rezir_downloader_factory(
        [user_data = *user_data_manager, environment = environment_](const std::filesystem::path& data_folder)
            -> std::unique_ptr<providers::dukascopy::IRezirDownloader> {
            const std::string address = providers::dukascopy::effective_rezir_address(
                environment, providers::dukascopy::load_dukascopy_download_settings(user_data.get_config_directory()));
            if (address.empty()) {
                return std::make_unique<providers::dukascopy::UnavailableRezirDownloader>(data_folder / "Tick",
                                                                                         data_folder / "Candle");
            }
            providers::rezir::RezirDownloaderSettings rezir = providers::rezir::workspace_rezir_settings(user_data);
            rezir.base_url = address;
            return providers::rezir::rezir_downloader_factory(std::move(rezir))(data_folder);
        });
    providers::dukascopy::DataSourceManagerOptions options;
    options.data_folder = data_repository->storage_path();
    options.user_data = *user_data_manager;
    options.environment = environment_;
    try {
        data_source_manager = std::make_unique<providers::dukascopy::DataSourceManager>(std::move(options));
    } catch (const std::exception& e) {
        // An unknown OVT_DUKASCOPY_BACKEND: every Dukascopy download fails with
        // this text when it builds its own manager; the shell still starts.
        shell_state_logger()->warn("Dukascopy downloads are unavailable: {}", e.what());
    }
    providers::data_providers::install_dukascopy_orchestrator_factory(
        providers::dukascopy::data_source_manager_factory(*user_data_manager));
}

void ShellState::build_conversion_objects() {
    // The conversion objects read their folders lazily; only what killed writes
    // left in them goes here.
    const std::filesystem::path internal = user_data_manager->get_internal_forex_conversion_directory();
    historical_fx_conversion_resolver.reset();
    historical_fx_rate_source.reset();
    forex_conversion_store = std::make_unique<instruments::InternalForexConversionStore>(internal);
    (void)forex_conversion_store->remove_stale_temporaries();
    forex_currency_graph = std::make_unique<instruments::ForexCurrencyGraph>(
        canonical_supported_forex_symbols(user_data_manager->get_config_directory()));
    forex_conversion_preflight =
        std::make_unique<instruments::ForexConversionPreflight>(*forex_currency_graph, *forex_conversion_store);
    fxcp_store = std::make_unique<instruments::FxcpStore>(internal);
    (void)fxcp_store->remove_stale_temporaries();
    fxcp_binder = std::make_unique<instruments::FxcpBinder>(instruments::FxcpStore(internal));
    historical_fx_rate_source = instruments::LocalHistoricalRateSource::over_repository(*data_repository);
    historical_fx_conversion_resolver =
        std::make_unique<instruments::HistoricalFxConversionResolver>(*historical_fx_rate_source);
}

void ShellState::open_process_log() {
    // What goes wrong (a tick file that cannot be converted, a failed start) and what the
    // start removes is also written to the workspace's Logs folder, where the user can find
    // and pass it on.
    process_log.reset();
    try {
        process_log = std::make_unique<core::LogFile>(user_data_manager->get_logs_directory() / PROCESS_LOG_FILE_NAME);
    } catch (const std::exception& error) {
        shell_state_logger()->warn("The log file cannot be written: {}", error.what());
    }
}

void ShellState::initialize_user_data_at_startup() {
    try {
        user_data_manager->initialize();
    } catch (const std::exception& error) {
        // The storage check that follows tells the user; the details stay in the log.
        shell_state_logger()->error("Workspace initialisation failed: {}", error.what());
    }
    // The workspace's folders exist now; the log is opened again in its Logs folder.
    open_process_log();
    for (auto& name : user_data_manager->take_damaged_files()) {
        damaged_state_files.add(std::move(name));
    }
    // The news database, the trade screenshots and the trade history have no
    // owner built at start: their killed writes are swept here (a start that
    // opens no replay workspace removes them too).
    (void)news::DOZAWriter::remove_stale_temporaries(user_data_manager->get_news_directory());
    (void)trading::remove_stale_history_temporaries(trading::history_json_path(*user_data_manager));
    (void)core::remove_stale_temporaries(user_data_manager->get_screenshots_directory(), core::temp_names::hidden_unique(),
                                         [](std::string_view picture) { return picture.ends_with(".png"); });
    storage::TickStore::set_chunk_root(*user_data_manager);
    // A saved simulation's tick file outside the workspace is only read; what is made for it goes here.
    replay::set_replay_sidecar_place(replay::ReplaySidecarPlace{
        user_data_manager->get_workspace_directory(),
        user_data_manager->get_data_directory() / "Internal" / "ReplaySidecars"});
    ports.historical_data_manager->dispose();
    activate_session_conversion_context(nullptr);
    // The setup window's loader holds the old repository; the window is built on first use.
    manager_window_.reset();
    replay_data_loader_.reset();
    build_workspace_services();
    // The drawing preferences and the indicators follow the workspace's Config folder.
    build_drawing_tools();
    build_indicators();
    build_journal();
    ports.simulation_runtime->sync_references();
}

void ShellState::validate_market_data_storage_at_startup(const std::function<void()>& before_warning) {
    bool valid = false;
    std::string message;
    try {
        const storage::StorageValidationResult status = data_repository->reload_storage();
        valid = status.valid;
        message = status.message;
    } catch (const std::exception& error) {
        shell_state_logger()->error("Market data storage check failed: {}", error.what());
    }
    if (!valid) {
        shell_state_logger()->warn("Market data storage is unavailable: {}", message.empty() ? "unknown cause" : message);
        if (before_warning) {
            before_warning();
        }
        // A full disk is no fault of the folder: the warning names it.
        show_warning(qs(STORAGE_UNAVAILABLE_TITLE), message == storage::WORKSPACE_DISK_FULL_MESSAGE
                                                        ? qs(STORAGE_DISK_FULL_TEXT)
                                                        : qs(STORAGE_UNAVAILABLE_TEXT));
    }
}

void ShellState::create_telemetry() {
    tav::ui::TelemetryOptions options;
    options.environment = environment_;
    // Every provider reads GUI-owned state: the telemetry calls them only for
    // records made on the GUI thread.
    tav::ui::TelemetryContextProviders providers;
    providers.symbol = [this] { return data_manager ? data_manager->symbol : std::string(); };
    ShellReplayRuntime* runtime = replay_runtime.get();
    providers.timeframe = [runtime] { return runtime->timeframe_manager.current_timeframe(); };
    providers.replay_state = [runtime]() -> std::optional<tav::ui::ReplayRunState> {
        if (!runtime->replay_shell) {
            return std::nullopt;
        }
        const replay::ReplayApplicationState state = runtime->replay_application_controller().state();
        return tav::ui::ReplayRunState{state.is_running, replay_speed_text(state.speed)};
    };
    perf_final_001b2_telemetry = std::make_unique<tav::ui::PerfFinal001B2Telemetry>(
        user_data_manager->get_logs_directory(),
        [providers] { return tav::ui::perf_final_001b2_context(providers); }, std::move(options));
    runtime->set_telemetry(perf_final_001b2_telemetry.get());
    tick_background_preparation_coordinator->set_event_sink(
        [runtime](std::string_view event, const replay::PreparationWork& work, const core::Json& fields) {
            runtime->record_tick_async_event(event, &work, fields);
        });
}

void ShellState::connect_quit_hooks(QCoreApplication& application) {
    quit_connection_owner_ = std::make_unique<QObject>();
    QObject::connect(&application, &QCoreApplication::aboutToQuit, quit_connection_owner_.get(),
                     tav::ui::guarded("Quit hooks", [this] { run_quit_hooks(); }));
}

void ShellState::run_quit_hooks() {
    if (quit_hooks_done_) {
        return;
    }
    quit_hooks_done_ = true;
    const auto hook = [this](const char* name, auto&& body) {
        tav::ui::run_guarded(std::string("Quit hook ") + name, body);
        quit_hooks_run_.emplace_back(name);
    };
    hook("simulation_runtime", [this] { ports.simulation_runtime->dispose(); });
    hook("tick_background_preparation_coordinator", [this] { tick_background_preparation_coordinator->shutdown(); });
    hook("dataset_source_coordinator", [this] { sources_->shutdown(); });
    hook("session_conversion_context", [this] { activate_session_conversion_context(nullptr); });
    hook("historical_data_manager_controller", [this] {
        ports.historical_data_manager->dispose();
        // The manager's worker threads are stopped (or left to the process)
        // before the objects they use go away.
        if (QCoreApplication::instance() != nullptr) {
            (void)providers::ui::application_worker_registry().drain();
        }
    });
    hook("perf_final_001b2_telemetry", [this] {
        if (perf_final_001b2_telemetry) {
            perf_final_001b2_telemetry->close();
        }
    });
}

StartupWindow& ShellState::create_startup_window() {
    owned_startup_window_ = std::make_unique<StartupWindow>(
        data_repository.get(), user_data_manager->get_sessions_directory(), this);
    startup_window = owned_startup_window_.get();
    return *owned_startup_window_;
}

void ShellState::report_damaged_state_files() {
    if (!damaged_state_files.empty()) {
        show_warning(QString::fromLatin1(DAMAGED_STATE_FILE_TITLE),
                     QString::fromStdString(damaged_state_files_text(damaged_state_files.names())));
    }
}

void ShellState::show_warning(const QString& title, const QString& text) const {
    if (warning_presenter_) {
        warning_presenter_(title, text);
        return;
    }
    QMessageBox::warning(nullptr, title, text);
}

setup::ReplayDataLoader& ShellState::replay_data_loader() {
    if (!replay_data_loader_) {
        replay_data_loader_ = std::make_unique<setup::ReplayDataLoader>(*data_repository, *data_manager, data_selection,
                                                                        *replay_runtime_port_, sources_.get());
    }
    return *replay_data_loader_;
}

void ShellState::open_simulation_setup() {
    if (!manager_window_) {
        (void)replay_data_loader();
        setup_services_ = std::make_unique<ShellSetupServices>(*this);
        setup_ui::SimulationSetupWindow::Collaborators collaborators;
        collaborators.repository = data_repository.get();
        collaborators.data_manager = data_manager.get();
        collaborators.loader = replay_data_loader_.get();
        collaborators.runtime = replay_runtime_port_.get();
        collaborators.services = setup_services_.get();
        collaborators.logo_path = find_app_asset(APP_LOGO_PATH);
        manager_window_ = std::make_unique<setup_ui::SimulationSetupWindow>(std::move(collaborators));
        challenge->connect_setup_window([window = QPointer<setup_ui::SimulationSetupWindow>(manager_window_.get())](
                                            const setup_ui::ChallengeSetupUpdate& update) {
            if (window) {
                window->apply_challenge_setup_update(update);
            }
        });
        if (message_presenter_) {
            manager_window_->set_message_presenter(
                [this](setup::MessageKind kind, const QString& title, const QString& text) {
                    const char* name = kind == setup::MessageKind::CRITICAL      ? "critical"
                                       : kind == setup::MessageKind::INFORMATION ? "information"
                                                                                 : "warning";
                    message_presenter_(manager_window_.get(), QString::fromLatin1(name), title, text);
                });
        }
        apply_app_icon(*manager_window_);
    }
    if (startup_window) {
        startup_window->hide_and_release();
    }
    manager_window_->open_for_new_replay();
}

void ShellState::load_saved_simulation() { (void)simulation_restore->load_saved_simulation(std::nullopt); }

bool ShellState::restore_saved_simulation(const std::string& path) {
    return simulation_restore->load_saved_simulation(std::filesystem::path(path));
}

void ShellState::open_historical_data() {
    trading::AccountManager* account = account_manager.get();
    const int result = ports.historical_data_manager->open(
        startup_window, [] { return QStringLiteral("UTC"); },
        [account] {
            const auto& currency = account != nullptr ? account->account_currency() : std::optional<std::string>();
            return QString::fromStdString(currency.value_or("USD"));
        },
        {});
    if (result == QDialog::Accepted) {
        // "Open Replay Wizard": the user goes on to set up a replay.
        open_simulation_setup();
        return;
    }
    // The launcher stayed on show behind the manager: what its downloads and
    // imports added shows in its figures now. Rebuilt from the outer event
    // loop, once the click that opened the manager has been handled.
    const QPointer<StartupWindow> launcher(startup_window);
    QTimer::singleShot(0, launcher, [launcher] {
        if (launcher && launcher->isVisible()) {
            tav::ui::run_guarded("Launcher dashboard refresh", [&] { launcher->refresh_dashboard(); });
        }
    });
}

std::optional<core::Json> ShellState::current_challenge_presentation_session() const {
    return ports.challenges->current_challenge_presentation_session();
}

void ShellState::activate_session_conversion_context(std::unique_ptr<instruments::AccountConversionContext> context) {
    if (active_session_conversion_context && active_session_conversion_context != context) {
        active_session_conversion_context->close();
    }
    active_session_conversion_context = std::move(context);
}

instruments::CurrencyConversionResult ShellState::resolve_replay_account_conversion(
    std::string_view source_currency, std::string_view account_currency, core::UtcTimeNs replay_timestamp,
    std::string_view instrument_symbol, const std::optional<instruments::RateValue>& market_price) const {
    return app::resolve_replay_account_conversion(active_session_conversion_context.get(),
                                                  *historical_fx_conversion_resolver, source_currency,
                                                  account_currency, replay_timestamp, instrument_symbol, market_price);
}

}  // namespace tav::app
