// app/ShellState.cpp
#include "app/ShellState.hpp"

#include <QCoreApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <exception>

#include "app/shell_constants.hpp"
#include "app/shell_helpers.hpp"
#include "app/shell_resources.hpp"
#include "core/Log.hpp"
#include "instruments/ForexConversionPreflight.hpp"
#include "instruments/ForexCurrencyGraph.hpp"
#include "instruments/FrozenSessionConversionContext.hpp"
#include "instruments/FxcpBinder.hpp"
#include "instruments/FxcpStore.hpp"
#include "instruments/HistoricalFxConversionResolver.hpp"
#include "instruments/InternalForexConversionStore.hpp"
#include "instruments/LocalHistoricalRateSource.hpp"
#include "instruments/repository_context_bridge.hpp"
#include "replay/TickTimeframePreparationCoordinator.hpp"
#include "setup/ReplayDataLoader.hpp"
#include "setup/SessionManager.hpp"
#include "setup/ui/SetupWindowServices.hpp"
#include "setup/ui/SimulationSetupWindow.hpp"
#include "storage/DataManager.hpp"
#include "storage/DataRepository.hpp"
#include "storage/DatasetSourceCoordinator.hpp"
#include "storage/StorageSettings.hpp"
#include "storage/TickStore.hpp"
#include "trading/AccountManager.hpp"
#include "trading/PositionManager.hpp"
#include "ui/guarded.hpp"
#include "ui/performance/PerfFinal001B2Telemetry.hpp"
#include "ui/performance/ReplayDiagnosticTraces.hpp"

namespace tav::app {
namespace {

auto logger() { return core::get_logger("tavrello"); }

QString qs(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

//! What the setup window asks of the running program, answered by the shell.
class ShellSetupServices final : public setup_ui::SetupWindowServices {
public:
    explicit ShellSetupServices(ShellState& shell) : shell_(shell) {}

    void start_simulation(const setup::SimulationConfig& config) override {
        shell_.ports.workspace_window->start_simulation(config);
    }
    [[nodiscard]] bool workspace_window_exists() const override {
        return shell_.ports.workspace_window->workspace_window_exists();
    }
    void show_launcher() override {
        if (shell_.startup_window) {
            shell_.startup_window->show();
        }
    }
    void hide_launcher() override {
        if (shell_.startup_window) {
            shell_.startup_window->hide();
        }
    }
    void restore_saved_simulation(const std::string& path) override {
        shell_.ports.workspace_window->restore_saved_simulation(path);
    }
    void open_historical_data(QWidget* /*parent*/, const setup_ui::HistoricalDataCallbacks& /*callbacks*/) override {
        shell_.open_historical_data();
    }

private:
    ShellState& shell_;
};

}  // namespace

ShellState::ShellState(ShellOptions options)
    : ports(std::move(options.ports)),
      layout_(options.layout ? std::move(*options.layout) : storage::ApplicationLayout::of_running_program()),
      environment_(options.environment ? std::move(options.environment) : storage::process_environment()),
      sources_(std::move(options.sources)), warning_presenter_(std::move(options.warning_presenter)),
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
        ports.historical_data_manager = std::make_shared<HistoricalDataManagerPort>();
    }
    if (!ports.simulation_runtime) {
        ports.simulation_runtime = std::make_shared<SimulationRuntimePort>();
    }
    if (!ports.challenges) {
        ports.challenges = std::make_shared<ChallengePort>();
    }

    // 1: the workspace folder manager. 2-11, the challenge stack, sits behind its port.
    user_data_manager = std::make_unique<storage::UserDataManager>(layout_, std::nullopt, environment_);
    // 13-23: candle loader, repository, conversion objects.
    data_manager = std::make_unique<storage::DataManager>();
    build_workspace_services();
    // 27: the background tick preparation, without event sink until the telemetry exists.
    tick_background_preparation_coordinator = std::make_unique<replay::TickTimeframePreparationCoordinator>(sources_);
    // 28-29.
    account_manager = std::make_unique<trading::AccountManager>(10000.0);
    position_manager = std::make_unique<trading::PositionManager>(*account_manager);
    replay_runtime_port_ = std::make_unique<setup::ReplayRuntimePort>();
}

ShellState::~ShellState() {
    // Windows first: they hold pointers into the services.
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
    build_conversion_objects();
    session_manager = std::make_unique<setup::SessionManager>(user_data_manager->get_sessions_directory());
}

void ShellState::build_conversion_objects() {
    // The conversion objects read their folders lazily; none touches a file here.
    const std::filesystem::path internal = user_data_manager->get_internal_forex_conversion_directory();
    historical_fx_conversion_resolver.reset();
    historical_fx_rate_source.reset();
    forex_conversion_store = std::make_unique<instruments::InternalForexConversionStore>(internal);
    forex_currency_graph = std::make_unique<instruments::ForexCurrencyGraph>(canonical_supported_forex_symbols());
    forex_conversion_preflight =
        std::make_unique<instruments::ForexConversionPreflight>(*forex_currency_graph, *forex_conversion_store);
    fxcp_store = std::make_unique<instruments::FxcpStore>(internal);
    fxcp_binder = std::make_unique<instruments::FxcpBinder>(instruments::FxcpStore(internal));
    historical_fx_rate_source = instruments::LocalHistoricalRateSource::over_repository(*data_repository);
    historical_fx_conversion_resolver =
        std::make_unique<instruments::HistoricalFxConversionResolver>(*historical_fx_rate_source);
}

void ShellState::initialize_user_data_at_startup() {
    try {
        user_data_manager->initialize();
    } catch (const std::exception& error) {
        // The storage check that follows tells the user; the details stay in the log.
        logger()->error("Workspace initialisation failed: {}", error.what());
    }
    storage::TickStore::set_chunk_root(*user_data_manager);
    ports.historical_data_manager->dispose();
    activate_session_conversion_context(nullptr);
    // The setup window's loader holds the old repository; the window is built on first use.
    manager_window_.reset();
    replay_data_loader_.reset();
    build_workspace_services();
    ports.simulation_runtime->sync_references();
}

void ShellState::validate_market_data_storage_at_startup() {
    bool valid = false;
    try {
        valid = data_repository->reload_storage().valid;
    } catch (const std::exception& error) {
        logger()->error("Market data storage check failed: {}", error.what());
    }
    if (!valid) {
        show_warning(qs(STORAGE_UNAVAILABLE_TITLE), qs(STORAGE_UNAVAILABLE_TEXT));
    }
}

void ShellState::create_telemetry() {
    ui::TelemetryOptions options;
    options.environment = environment_;
    ui::TelemetryContextProviders providers;
    providers.symbol = [this] { return data_manager ? data_manager->symbol : std::string(); };
    perf_final_001b2_telemetry = std::make_unique<ui::PerfFinal001B2Telemetry>(
        user_data_manager->get_logs_directory(),
        [providers] { return ui::perf_final_001b2_context(providers); }, std::move(options));
    ui::PerfFinal001B2Telemetry* telemetry = perf_final_001b2_telemetry.get();
    tick_background_preparation_coordinator->set_event_sink(
        [telemetry](std::string_view event, const replay::PreparationWork& work, const core::Json& fields) {
            if (!telemetry->enabled()) {
                return;
            }
            core::Json record = fields.is_object() ? fields : core::Json::object();
            record["path"] = work.path;
            record["token"] = work.token;
            telemetry->record(event, record);
        });
}

void ShellState::connect_quit_hooks(QCoreApplication& application) {
    quit_connection_owner_ = std::make_unique<QObject>();
    QObject::connect(&application, &QCoreApplication::aboutToQuit, quit_connection_owner_.get(),
                     ui::guarded("Quit hooks", [this] { run_quit_hooks(); }));
}

void ShellState::run_quit_hooks() {
    if (quit_hooks_done_) {
        return;
    }
    quit_hooks_done_ = true;
    const auto hook = [this](const char* name, auto&& body) {
        ui::run_guarded(std::string("Quit hook ") + name, body);
        quit_hooks_run_.emplace_back(name);
    };
    hook("simulation_runtime", [this] { ports.simulation_runtime->dispose(); });
    hook("tick_background_preparation_coordinator", [this] { tick_background_preparation_coordinator->shutdown(); });
    hook("dataset_source_coordinator", [this] { sources_->shutdown(); });
    hook("session_conversion_context", [this] { activate_session_conversion_context(nullptr); });
    hook("historical_data_manager_controller", [this] { ports.historical_data_manager->dispose(); });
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

void ShellState::open_simulation_setup() {
    if (!manager_window_) {
        replay_data_loader_ = std::make_unique<setup::ReplayDataLoader>(*data_repository, *data_manager, data_selection,
                                                                        *replay_runtime_port_, sources_.get());
        setup_services_ = std::make_unique<ShellSetupServices>(*this);
        setup_ui::SimulationSetupWindow::Collaborators collaborators;
        collaborators.repository = data_repository.get();
        collaborators.data_manager = data_manager.get();
        collaborators.loader = replay_data_loader_.get();
        collaborators.runtime = replay_runtime_port_.get();
        collaborators.services = setup_services_.get();
        collaborators.logo_path = find_app_asset(APP_LOGO_PATH);
        manager_window_ = std::make_unique<setup_ui::SimulationSetupWindow>(std::move(collaborators));
        apply_app_icon(*manager_window_);
    }
    if (startup_window) {
        startup_window->hide();
    }
    manager_window_->open_for_new_replay();
}

void ShellState::load_saved_simulation() {
    const QString folder = QString::fromStdString(user_data_manager->get_sessions_directory().string());
    std::optional<QString> path;
    if (simulation_file_chooser_) {
        path = simulation_file_chooser_(startup_window, folder);
    } else {
        const QString chosen = QFileDialog::getOpenFileName(startup_window, QStringLiteral("Load Simulation"), folder,
                                                            QStringLiteral("Simulation Files (*.simulation.json)"));
        if (!chosen.isEmpty()) {
            path = chosen;
        }
    }
    if (!path) {
        return;
    }
    ReplayBusyFeedback& feedback = _active_replay_busy_feedback;
    std::vector<QWidget*> controls;
    if (startup_window) {
        controls.push_back(startup_window->nav_continue_session);
        controls.push_back(startup_window->btn_continue_session);
    }
    feedback.begin(QString::fromUtf8(RESTORING_REPLAY_MESSAGE), nullptr, controls);
    feedback.clears([&] { ports.workspace_window->restore_saved_simulation(path->toStdString()); });
}

void ShellState::open_historical_data() {
    trading::AccountManager* account = account_manager.get();
    ports.historical_data_manager->open(
        startup_window, [] { return QStringLiteral("UTC"); },
        [account] {
            const auto& currency = account != nullptr ? account->account_currency() : std::optional<std::string>();
            return QString::fromStdString(currency.value_or("USD"));
        });
}

std::optional<core::Json> ShellState::current_challenge_presentation_session() const {
    return ports.challenges->current_challenge_presentation_session();
}

void ShellState::activate_session_conversion_context(
    std::unique_ptr<instruments::FrozenSessionConversionContext> context) {
    if (active_session_conversion_context) {
        active_session_conversion_context->close();
    }
    active_session_conversion_context = std::move(context);
}

}  // namespace tav::app
