// The composition root and start-up sequence on a temporary application
// root: the workspace, the storage check, the quit hooks, the launcher, the
// environment default and the recovery from a damaged state file.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QSplashScreen>
#include <QTemporaryDir>
#include <QTest>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <utility>

#include "support/EventLoopWait.hpp"
#include "app/ShellChallenge.hpp"
#include "app/ShellReplayRuntime.hpp"
#include "app/TavrelloApplication.hpp"
#include "app/shell_constants.hpp"
#include "challenge/ChallengePersistence.hpp"
#include "core/Json.hpp"
#include "core/Uuid.hpp"
#include "drawing/DrawingTemplateStore.hpp"
#include "drawing/DrawingToolRegistry.hpp"
#include "drawing/FavoriteDrawingManager.hpp"
#include "indicator_engine_v2/IndicatorV2Persistence.hpp"
#include "indicators/IndicatorFavoriteManager.hpp"
#include "indicators/IndicatorLibraryRegistry.hpp"
#include "indicators/IndicatorManager.hpp"
#include "instruments/FxcpNativeTrace.hpp"
#include "instruments/FxcpStore.hpp"
#include "instruments/InternalForexConversionStore.hpp"
#include "journal/JournalService.hpp"
#include "news/DOZAWriter.hpp"
#include "news/NewsManagerSettings.hpp"
#include "setup/SessionManager.hpp"
#include "setup/SimulationFixtures.hpp"
#include "providers/data_source_manager/DukascopyDownloadSettings.hpp"
#include "providers/dukascopy_forex_catalog/DukascopyForexCatalog.hpp"
#include "trading/history/TradeHistoryManager.hpp"
#include "storage/DatasetSourceCoordinator.hpp"
#include "storage/UserDataManager.hpp"
#include "support/PublicationKills.hpp"
#include "trading/adapter/TradeEngineAdapter.hpp"
#include "ui/performance/PerfFinal001B2Telemetry.hpp"

namespace tav::app {
namespace {

namespace fs = std::filesystem;

struct Recorder {
    std::vector<std::string> events;
};

class RecordingRuntime final : public SimulationRuntimePort {
public:
    explicit RecordingRuntime(Recorder& recorder) : recorder_(recorder) {}
    void sync_references() override { recorder_.events.emplace_back("runtime.sync"); }
    void dispose() override { recorder_.events.emplace_back("runtime.dispose"); }

private:
    Recorder& recorder_;
};

class RecordingHistoricalData final : public HistoricalDataManagerPort {
public:
    explicit RecordingHistoricalData(Recorder& recorder) : recorder_(recorder) {}
    int open(QWidget*, std::function<QString()> zone, std::function<QString()> currency,
             std::function<void()>) override {
        recorder_.events.push_back("hdm.open " + zone().toStdString() + " " + currency().toStdString());
        return 0;
    }
    void dispose() override { recorder_.events.emplace_back("hdm.dispose"); }

private:
    Recorder& recorder_;
};

class ShellStartup : public ::testing::Test {
protected:
    ShellOptions options() {
        ShellOptions result;
        result.layout = storage::ApplicationLayout::from_project_root(root());
        result.sources = std::make_shared<storage::DatasetSourceCoordinator>();
        result.ports.simulation_runtime = std::make_shared<RecordingRuntime>(recorder);
        result.ports.historical_data_manager = std::make_shared<RecordingHistoricalData>(recorder);
        result.warning_presenter = [this](const QString& title, const QString& text) {
            warnings.emplace_back(title.toStdString(), text.toStdString());
        };
        result.environment = [](const std::string&) -> std::optional<std::string> { return std::nullopt; };
        return result;
    }
    [[nodiscard]] fs::path root() const { return fs::path(dir.path().toStdString()); }

    QTemporaryDir dir;
    Recorder recorder;
    std::vector<std::pair<std::string, std::string>> warnings;
};

TEST_F(ShellStartup, FirstStartInAnEmptyRootShowsTheLauncherWithItsVersion) {
    int argc = 0;
    double shown_ms = -1;
    StartupOptions startup;
    startup.shell = options();
    startup.on_launcher_shown = [&](double ms) { shown_ms = ms; };
    TavrelloApplication application(std::move(startup));
    application.start(argc, nullptr);

    // The splash is up and the launcher waits for the first turn of the loop.
    ASSERT_NE(application.splash(), nullptr);
    EXPECT_FALSE(application.launcher_shown());
    ASSERT_TRUE(test_support::wait_until([&] { return application.launcher_shown(); }));
    EXPECT_GE(shown_ms, 0.0);
    EXPECT_EQ(application.splash(), nullptr) << "the splash is gone, its picture with it";

    const storage::UserDataManager& workspace = *application.shell().user_data_manager;
    for (const fs::path& folder : {workspace.get_config_directory(), workspace.get_tick_directory(),
                                   workspace.get_candle_directory(), workspace.get_sessions_directory(),
                                   workspace.get_logs_directory(), workspace.get_internal_forex_conversion_directory()}) {
        EXPECT_TRUE(fs::is_directory(folder)) << folder;
    }
    EXPECT_TRUE(fs::is_regular_file(workspace.get_settings_file()));
    EXPECT_TRUE(warnings.empty());

    StartupWindow* launcher = application.shell().startup_window;
    ASSERT_NE(launcher, nullptr);
    EXPECT_TRUE(launcher->isVisible());
    EXPECT_EQ(launcher->windowTitle(), "Tavrello");
    bool version_shown = false;
    bool empty_hint_shown = false;
    for (const QLabel* label : launcher->findChildren<QLabel*>()) {
        version_shown = version_shown || label->text() == "v1.0.1";
        empty_hint_shown = empty_hint_shown ||
                           label->text() ==
                               "No local market data was found. Open Historical Data Manager to download or import data.";
    }
    EXPECT_TRUE(version_shown);
    EXPECT_TRUE(empty_hint_shown);
    // Re-registered after the workspace is rebuilt, and again when the trade adapter is bound.
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"hdm.dispose", "runtime.sync", "runtime.sync"}));

    launcher->btn_historical_data->click();
    EXPECT_EQ(recorder.events.back(), "hdm.open UTC USD");
    launcher->close();
}

TEST_F(ShellStartup, QuitRunsTheSixHooksOnceInOrder) {
    ShellState shell(options());
    shell.initialize_user_data_at_startup();
    shell.create_telemetry();
    recorder.events.clear();
    shell.run_quit_hooks();
    shell.run_quit_hooks();
    EXPECT_EQ(shell.quit_hooks_run(),
              (std::vector<std::string>{"simulation_runtime", "tick_background_preparation_coordinator",
                                        "dataset_source_coordinator", "session_conversion_context",
                                        "historical_data_manager_controller", "perf_final_001b2_telemetry"}));
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"runtime.dispose", "hdm.dispose"}));
    EXPECT_THROW((void)shell.dataset_sources().acquire_read(root() / "x.vaza"), storage::SourceCoordinatorShutdown);
}

TEST_F(ShellStartup, UnusableStorageWarnsExactlyOnceAndTheLauncherStillOpens) {
    // A file where the workspace folder should be: nothing can be created there.
    std::ofstream(root() / "workspace") << "not a folder";
    ShellState shell(options());
    shell.initialize_user_data_at_startup();
    shell.validate_market_data_storage_at_startup();
    ASSERT_EQ(warnings.size(), 1U);
    EXPECT_EQ(warnings[0].first, "Market Data Folder Unavailable");
    EXPECT_EQ(warnings[0].second,
              "The portable workspace is unavailable.\n\nPlease check that the project folder is writable.");
    StartupWindow& launcher = shell.create_startup_window();
    EXPECT_FALSE(launcher.storage_available());
    EXPECT_TRUE(launcher.repository_datasets().empty());
    EXPECT_EQ(launcher.startup_next_step_text(),
              "Market data storage is unavailable. Check the configured data folder before starting work.");
}

TEST_F(ShellStartup, TheStorageWarningIsNeverHiddenBehindTheSplash) {
    std::ofstream(root() / "workspace") << "not a folder";
    int argc = 0;
    StartupOptions startup;
    startup.shell = options();
    const TavrelloApplication* running = nullptr;
    std::vector<bool> splash_up;
    startup.shell.warning_presenter = [&](const QString& title, const QString&) {
        warnings.emplace_back(title.toStdString(), std::string());
        splash_up.push_back(running->splash() != nullptr && running->splash()->isVisible());
    };
    TavrelloApplication application(std::move(startup));
    running = &application;
    application.start(argc, nullptr);
    ASSERT_TRUE(test_support::wait_until([&] { return application.launcher_shown(); }));
    ASSERT_EQ(warnings.size(), 1U);
    EXPECT_EQ(warnings[0].first, "Market Data Folder Unavailable");
    EXPECT_EQ(splash_up, std::vector<bool>{false});
    EXPECT_TRUE(application.shell().startup_window->isVisible()) << "the launcher still opens";
    application.shell().startup_window->close();
}

//! Calls back at every re-registration of the services.
class StartupWatchedRuntime final : public SimulationRuntimePort {
public:
    void sync_references() override {
        if (watch) watch();
    }
    std::function<void()> watch;
};

TEST_F(ShellStartup, TheTradeAdapterIsBoundAfterTheTelemetryAndBeforeTheStorageCheck) {
    std::ofstream(root() / "workspace") << "not a folder";  // the storage check warns
    int argc = 0;
    StartupOptions startup;
    startup.shell = options();
    auto runtime = std::make_shared<StartupWatchedRuntime>();
    startup.shell.ports.simulation_runtime = runtime;
    TavrelloApplication* running = nullptr;
    std::vector<std::string> steps;
    const auto state = [&](const char* step) {
        ShellState& shell = running->shell();
        const trading::TradeEngineAdapter& adapter = *shell.trade_engine_adapter;
        const trading_ui::TradingWorkspaceEngines& engines = shell.replay_runtime->trading_engines;
        const bool bound = adapter.margin_engine() == engines.margin && adapter.commission_engine() == engines.commission &&
                           adapter.swap_engine() == engines.swap && adapter.spread_engine() == engines.spread &&
                           adapter.slippage_engine() == engines.slippage &&
                           &adapter.trade_id_generator() == shell.trade_id_generator.get() &&
                           &adapter.account_manager() == shell.account_manager.get() &&
                           &adapter.position_manager() == shell.position_manager.get();
        steps.push_back(std::string(step) + (shell.perf_final_001b2_telemetry ? " telemetry" : "") +
                        (bound ? " bound" : ""));
    };
    runtime->watch = [&] { state("sync"); };
    startup.shell.warning_presenter = [&](const QString&, const QString&) { state("storage"); };
    TavrelloApplication application(std::move(startup));
    running = &application;
    application.start(argc, nullptr);
    EXPECT_EQ(steps, (std::vector<std::string>{"sync", "sync telemetry", "storage telemetry bound"}));

    // Bound to the replay: no market and no symbol before a simulation has data.
    ShellState& shell = application.shell();
    EXPECT_FALSE(shell.trade_engine_adapter->current_snapshot());
    EXPECT_EQ(shell.trade_engine_adapter->current_symbol(), "");
    ASSERT_TRUE(test_support::wait_until([&] { return application.launcher_shown(); }));
    shell.startup_window->close();
}

// Writes killed before their rename leave their temporary files in the
// workspace; the next start of the program, in a process of its own, removes
// every one of them.
TEST_F(ShellStartup, TheNextStartRemovesWhatKilledWritesLeftInTheWorkspace) {
    {
        ShellState first(options());
        first.initialize_user_data_at_startup();
    }
    const storage::UserDataManager workspace(*options().layout);
    const fs::path config = workspace.get_config_directory();
    const struct {
        tav::test::KillPoint point;
        std::function<void()> write;
    } kills[] = {
        {{core::PublicationStep::BEFORE_RENAME, "news.doza"},
         [&] { (void)news::DOZAWriter().write({}, workspace.get_news_directory()); }},
        {{core::PublicationStep::SYNCED, "prop_firm_challenges.json"},
         [&] {
             challenge::atomic_write_json(config / "prop_firm_challenges.json",
                                          core::Json{{"version", 1}, {"challenges", core::Json::array()}});
         }},
        {{core::PublicationStep::TEMP_WRITTEN, "settings.json"},
         [&] { (void)storage::UserDataManager(*options().layout).save_user_data_directory({}); }},
    };
    const auto temporaries = [&] {
        std::vector<std::string> found;
        for (const auto& entry : fs::recursive_directory_iterator(workspace.get_workspace_directory())) {
            const std::string name = entry.path().filename().string();
            if (name.starts_with(".") && name.ends_with(".tmp")) found.push_back(name);
        }
        return found;
    };
    for (const auto& kill : kills) {
        ASSERT_EQ(tav::test::run_killed_at(kill.point, kill.write), tav::test::KillOutcome::KILLED) << kill.point;
    }
    ASSERT_EQ(temporaries().size(), 3U);
    ASSERT_TRUE(tav::test::run_as_next_start([&] {
        ShellState next(options());
        next.initialize_user_data_at_startup();
    }));
    EXPECT_EQ(temporaries(), std::vector<std::string>{});
}

// The other writers of the workspace, each killed before its rename: what
// the program's start owns is gone after the next start, each removal in the
// workspace's log with its size; what belongs to an owner built later (the
// indicator menu's favourites, the News Manager, the drawing templates, the
// conversion trace, the active journal)
// is left to that owner, whose own start removes it. Beside them, files of
// the same shape that no writer here draws (another program's temporaries,
// identifiers of another version) stay in every folder.
TEST_F(ShellStartup, EveryOwnerRemovesWhatKilledWritesOfItsFilesLeft) {
    {
        ShellState first(options());
        first.initialize_user_data_at_startup();
    }
    const storage::UserDataManager workspace(*options().layout);
    const fs::path config = workspace.get_config_directory();
    const fs::path internal = workspace.get_internal_forex_conversion_directory();
    const fs::path journal_file = workspace.get_journal_directory() / "MyJournal.ovj";
    const fs::path news_settings = news::news_manager_settings_file(root());
    const auto write_pack = [&] {
        const std::int64_t times[] = {1'704'067'200'000'000'000, 1'704'067'260'000'000'000};
        const double rates[] = {1.1, 1.2};
        (void)instruments::FxcpStore(internal).write_segment(
            "EURUSD", "dukascopy", core::UtcTimeNs{std::chrono::nanoseconds{times[0]}},
            core::UtcTimeNs{std::chrono::nanoseconds{times[1]}}, times, rates);
    };
    const auto picture = [](const fs::path& path) {
        fs::create_directories(path.parent_path());
        const std::byte png[] = {std::byte{0x89}, std::byte{'P'}, std::byte{'N'}, std::byte{'G'}};
        core::publish_bytes_atomically(path, png);
    };
    const fs::path sessions = workspace.get_sessions_directory();
    const auto save_simulation = [&](const std::string& name) {
        (void)setup::SessionManager(sessions).save_session(sessions / name, setup::testing::valid_document());
    };
    struct Kill {
        Kill(tav::test::KillPoint killed_at, std::function<void()> writes, std::function<void()> starts = {})
            : point(std::move(killed_at)), write(std::move(writes)), start(std::move(starts)) {}
        tav::test::KillPoint point;
        std::function<void()> write;
        //! The owner's own start; none for the program's start.
        std::function<void()> start;
    };
    const Kill kills[] = {
        {{core::PublicationStep::TEMP_WRITTEN, "indicators.json"},
         [&] { indicators::IndicatorManager(indicators::indicator_config_path(config), false).save_settings(); }},
        {{core::PublicationStep::SYNCED, "session_indicators_v2.json"},
         [&] {
             indicator_engine_v2::IndicatorV2Persistence(config / indicator_engine_v2::IndicatorV2Persistence::FILE_NAME)
                 .save({});
         }},
        {{core::PublicationStep::SYNCED, "drawing_workspace.json"},
         [&] {
             drawing::DrawingWorkspacePreferenceStore store(config / std::string(drawing::DRAWING_WORKSPACE_FILE_NAME));
             (void)store.set_collapsed(!store.preferences().collapsed);
         }},
        {{core::PublicationStep::BEFORE_RENAME, "drawing_favorites.json"},
         [&] {
             drawing::FavoriteDrawingManager favorites(drawing::drawing_tool_registry(),
                                                       config / std::string(drawing::DRAWING_FAVORITES_FILE_NAME));
             (void)favorites.set_favorite("path", !favorites.is_favorite("path"));
         }},
        {{core::PublicationStep::SYNCED, "conversion_index.json"},
         [&] {
             instruments::InternalConversionDataset entry;
             entry.dataset_id = "fxcd-00000000000000000001";
             entry.pair = "EURUSD";
             entry.provider_id = "dukascopy";
             entry.path = (internal / "EURUSD.vaza").string();
             (void)instruments::InternalForexConversionStore(internal).register_dataset(entry);
         }},
        {{core::PublicationStep::BEFORE_RENAME, "fxcp-*"}, write_pack},
        {{core::PublicationStep::TEMP_WRITTEN, "index.json"}, write_pack},
        {{core::PublicationStep::SYNCED, "dukascopy_download_settings.json"},
         [&] { providers::dukascopy::save_dukascopy_download_settings(config, {}); }},
        // A second save of a simulation, killed while it backs up the first:
        // the save's temporary and its backup's are left. (A save builds the
        // folder's sweep, so one kill there is all the loop can tell apart.)
        {{core::PublicationStep::TEMP_WRITTEN, "run.json.bak"},
         [&] {
             save_simulation("run.json");
             save_simulation("run.json");
         }},
        {{core::PublicationStep::TEMP_WRITTEN, "dukascopy_forex_catalog.json"},
         [&] {
             providers::dukascopy::DukascopyForexCatalog(
                 config / std::string(providers::dukascopy::DUKASCOPY_FOREX_CATALOG_FILE),
                 [] { return std::vector<std::string>{"EURUSD"}; })
                 .refresh();
         }},
        // As the trading workspace saves a trade's chart picture.
        {{core::PublicationStep::TEMP_WRITTEN, "order_10001.png"},
         [&] { picture(workspace.get_screenshots_directory() / "order_10001.png"); }},
        {{core::PublicationStep::BEFORE_RENAME, "indicator_favorites.json"},
         [&] {
             indicators::IndicatorFavoriteManager favorites(indicators::indicator_library_registry(),
                                                            indicators::indicator_favorites_path(config));
             (void)favorites.set_favorite("RSI", !favorites.is_favorite("RSI"));
         },
         [&] {
             (void)indicators::IndicatorFavoriteManager(indicators::indicator_library_registry(),
                                                        indicators::indicator_favorites_path(config));
         }},
        // As the trading workspace writes the history when it closes.
        {{core::PublicationStep::TEMP_WRITTEN, "history.json"},
         [&] { trading::TradeHistoryManager(workspace.get_journal_directory() / "history.json", false).save(); }},
        {{core::PublicationStep::TEMP_WRITTEN, "news_manager.json"},
         [&] { news::save_news_manager_settings(news_settings, {}); },
         [&] { (void)news::load_news_manager_settings(news_settings); }},
        {{core::PublicationStep::SYNCED, "drawing_templates.json"},
         [&] {
             (void)drawing::DrawingTemplateStore(config / std::string(drawing::DRAWING_TEMPLATES_FILE_NAME))
                 .save("Thin", "annotation.vertical_line", {{"appearance.line_width", 1.0}});
         },
         [&] { (void)drawing::DrawingTemplateStore(config / std::string(drawing::DRAWING_TEMPLATES_FILE_NAME)); }},
        {{core::PublicationStep::TEMP_WRITTEN, std::string(instruments::FxcpNativeTrace::POINTER_FILE_NAME)},
         [&] { (void)instruments::FxcpNativeTrace(workspace.get_logs_directory()).begin("start test"); },
         [&] { (void)instruments::FxcpNativeTrace(workspace.get_logs_directory()); }},
        // As the journal saves a trade's chart picture, in the folder of its year.
        {{core::PublicationStep::TEMP_WRITTEN, "000001_Entry.png"},
         [&] { picture(journal::ovj_screenshot_root(journal_file) / "2024" / "000001_Entry.png"); },
         [&] {
             journal::PendingJournalQueue queue;
             journal::ScreenshotManager screenshots;
             journal::JournalService service(journal_file, queue, screenshots);
             (void)service.set_active_ovj_journal(journal_file, true);
         }},
    };
    const fs::path home = workspace.get_workspace_directory();
    // The temporaries in the workspace, by path below it.
    const auto temporaries = [&] {
        std::set<std::string> found;
        for (const auto& entry : fs::recursive_directory_iterator(home)) {
            const std::string name = entry.path().filename().string();
            if (entry.is_regular_file() && name.ends_with(".tmp")) found.insert(entry.path().lexically_relative(home));
        }
        return found;
    };
    std::set<std::string> later;
    std::set<std::string> removed_by_start;
    for (const auto& kill : kills) {
        const std::set<std::string> before = temporaries();
        ASSERT_EQ(tav::test::run_killed_at(kill.point, kill.write), tav::test::KillOutcome::KILLED) << kill.point;
        std::set<std::string> left;
        std::ranges::set_difference(temporaries(), before, std::inserter(left, left.end()));
        // A backup is written while the save's own temporary waits for it.
        ASSERT_EQ(left.size(), kill.point.file_name.ends_with(".bak") ? 2U : 1U) << kill.point;
        (kill.start ? later : removed_by_start).insert(left.begin(), left.end());
    }
    // In each folder with a real temporary, and in the library's own: the
    // temporary of a file no writer here keeps, and names whose identifier is
    // not of the version the writers draw.
    const std::string foreign_id = "12345678-1234-1234-1234-123456789abc";
    std::set<std::string> look_alikes;
    const auto plant = [&](const fs::path& folder, const std::string& name) {
        fs::create_directories(folder);
        std::ofstream(folder / name) << "not ours";
        look_alikes.insert((folder / name).lexically_relative(home));
    };
    std::set<fs::path> folders = {workspace.get_tick_directory(), workspace.get_candle_directory(), sessions};
    for (const std::string& temporary : temporaries()) {
        folders.insert((home / temporary).parent_path());
        const std::string name = fs::path(temporary).filename();
        if (name.size() > 41 && name.ends_with(".tmp") && name[name.size() - 41] == '.' &&
            name[name.size() - 32] == '-' && name[name.size() - 27] == '-') {
            plant((home / temporary).parent_path(), name.substr(0, name.size() - 40) + foreign_id + ".tmp");
        }
    }
    for (const fs::path& folder : folders) {
        plant(folder, ".thesis.docx." + core::random_uuid4() + ".tmp");
        plant(folder, ".notes.txt." + foreign_id + ".tmp");
    }
    plant(sessions, ".EURUSD.simulation.json." + foreign_id + ".tmp");
    std::map<std::string, std::uintmax_t> sizes;
    for (const std::string& temporary : removed_by_start) {
        sizes[temporary] = fs::file_size(home / temporary);
    }

    ASSERT_TRUE(tav::test::run_as_next_start([&] {
        ShellState next(options());
        next.initialize_user_data_at_startup();
    }));
    std::set<std::string> expected = look_alikes;
    expected.insert(later.begin(), later.end());
    EXPECT_EQ(temporaries(), expected);
    // The workspace's log names every removal once, with its size, and nothing else of these.
    std::ifstream log_file(workspace.get_logs_directory() / "tavrello.log");
    const std::string log((std::istreambuf_iterator<char>(log_file)), std::istreambuf_iterator<char>());
    const auto count = [&](const std::string& text) {
        std::size_t found = 0;
        for (std::size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++found;
        return found;
    };
    for (const auto& [temporary, bytes] : sizes) {
        EXPECT_EQ(count("Removed the temporary file of an unfinished write path=" + (home / temporary).string() +
                        " bytes=" + std::to_string(bytes) + "\n"),
                  1U)
            << temporary << "\n" << log;
    }
    EXPECT_EQ(count("Removed the temporary file"), sizes.size()) << log;

    for (const auto& kill : kills) {
        if (kill.start) {
            ASSERT_TRUE(tav::test::run_as_next_start(kill.start)) << kill.point;
        }
    }
    EXPECT_EQ(temporaries(), look_alikes);
}

TEST(ShellEnvironment, TheLegacyTraceDefaultKeepsAnyValueTheUserSet) {
    const char* name = "TAVRELLO_DISABLE_LEGACY_DOWNLOAD_TRACE";
    ::setenv(name, "", 1);
    apply_environment_defaults();
    EXPECT_STREQ(std::getenv(name), "");
    ::unsetenv(name);
    apply_environment_defaults();
    EXPECT_STREQ(std::getenv(name), "1");
}

TEST(DamagedStateFiles, ADamagedFileIsSetAsideAndTheStoreStartsEmpty) {
    QTemporaryDir dir;
    const fs::path file = fs::path(dir.path().toStdString()) / "prop_firm_challenges.json";
    std::ofstream(file) << "{ damaged";
    // A store that reads its file when built and refuses damaged content.
    const auto build = [&] {
        return fs::exists(file) ? core::read_json_file(file) : core::Json::object();
    };
    DamagedStateFiles damaged;
    const core::Json loaded = build_with_damaged_file_recovery(file, damaged, build);
    EXPECT_EQ(loaded, core::Json::object());
    EXPECT_EQ(damaged.names(), std::vector<std::string>{"prop_firm_challenges.json"});
    EXPECT_FALSE(fs::exists(file));
    int set_aside = 0;
    for (const auto& entry : fs::directory_iterator(file.parent_path())) {
        const std::string name = entry.path().filename().string();
        set_aside += name.rfind("prop_firm_challenges.corrupt-", 0) == 0 && name.ends_with("Z.json") ? 1 : 0;
    }
    EXPECT_EQ(set_aside, 1);
    EXPECT_EQ(damaged_state_files_text(damaged.names()),
              "A saved file could not be read and was set aside: prop_firm_challenges.json.\n\n"
              "Tavrello started without its contents.");

    // A failure with no file to blame is not hidden.
    DamagedStateFiles none;
    EXPECT_THROW(build_with_damaged_file_recovery(file, none, []() -> int { throw std::runtime_error("x"); }),
                 std::runtime_error);
    EXPECT_TRUE(none.empty());
}

TEST_F(ShellStartup, DamagedFilesAreReportedInOneWarningAfterTheSplash) {
    ShellState shell(options());
    shell.report_damaged_state_files();
    EXPECT_TRUE(warnings.empty());
    shell.damaged_state_files.add("prop_firm_challenges.json");
    shell.damaged_state_files.add("challenge_sessions.json");
    shell.report_damaged_state_files();
    ASSERT_EQ(warnings.size(), 1U);
    EXPECT_EQ(warnings[0].first, "Saved Data Could Not Be Read");
    EXPECT_EQ(warnings[0].second,
              "Some saved files could not be read and were set aside: prop_firm_challenges.json, "
              "challenge_sessions.json.\n\nTavrello started without their contents.");
}


TEST_F(ShellStartup, AnUnreadableChallengeFileIsSettledBeforeTheLauncherOpens) {
    for (const DamagedChallengeFileChoice choice :
         {DamagedChallengeFileChoice::QUIT, DamagedChallengeFileChoice::START_WITHOUT_SAVED_CHALLENGES}) {
        const fs::path file = root() / "workspace" / "Config" / "prop_firm_challenges.json";
        fs::create_directories(file.parent_path());
        std::ofstream(file) << "{ damaged";
        int argc = 0;
        StartupOptions startup;
        startup.shell = options();
        int quits = 0;
        startup.quit = [&quits] { ++quits; };
        TavrelloApplication application(std::move(startup));
        application.start(argc, nullptr);
        ShellChallenge& challenge = *application.shell().challenge;
        ASSERT_EQ(challenge.challenge_manager().path(), file);
        std::vector<bool> asked;
        challenge.set_damaged_file_prompt([&](const QString&, bool backup) {
            asked.push_back(backup);
            return choice;
        });
        const bool goes_on = choice != DamagedChallengeFileChoice::QUIT;
        ASSERT_TRUE(test_support::wait_until([&] { return application.launcher_shown() || quits > 0; }));
        EXPECT_EQ(application.launcher_shown(), goes_on);
        EXPECT_EQ(asked, std::vector<bool>{false});
        EXPECT_EQ(quits, goes_on ? 0 : 1);
        EXPECT_EQ(fs::exists(file), !goes_on) << "set aside only when the user says so";
        EXPECT_EQ(challenge.has_damaged_challenge_files(), !goes_on);
        if (application.shell().startup_window != nullptr) application.shell().startup_window->close();
    }
}

}  // namespace
}  // namespace tav::app
