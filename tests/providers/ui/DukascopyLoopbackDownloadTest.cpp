// The real Dukascopy road from the Historical Data Manager window: the
// registered provider, a fresh data source manager per download and the hourly
// downloader fetch LZMA hour files (months counted from 00) from a loopback
// HTTPS copy of the datafeed whose certificate the test makes and hands over
// as the only trusted authority. No backend and no Rezir address are set, as
// on a fresh install; only the datafeed's base address points at the copy.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDateEdit>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QWindow>
#include <QTableWidget>
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <sstream>

#include <fmt/format.h>

#include "providers/data_source_manager/DukascopyBackend.hpp"
#include "providers/dukascopy_downloader/DownloadClock.hpp"
#include "providers/data_source_manager/DukascopyDownloadSettings.hpp"
#include "providers/data_source_manager/DukascopyFallbackOrchestrator.hpp"
#include "providers/dukascopy_downloader/KeptHourFiles.hpp"
#include "providers/dukascopy_provider/DukascopyHistoricalDataProvider.hpp"
#include "providers/dukascopy_provider/DukascopyWindowManager.hpp"
#include "providers/historical_data_manager/FxcpSourceAcquirer.hpp"
#include "providers/historical_data_manager/HistoricalDataManager.hpp"
#include "providers/market_data_library/ImportFlowText.hpp"
#include "providers/provider_credential_lifecycle/ProviderCredentialLifecycleStore.hpp"
#include "providers/support/Bi5Encoder.hpp"
#include "providers/support/TlsTestServer.hpp"
#include "providers/ui/ActiveDownloadRow.hpp"
#include "providers/ui/DownloadConfigurationDialog.hpp"
#include "providers/ui/ManagerPrompts.hpp"
#include "providers/ui/MarketDataManagerDialog.hpp"
#include "providers/ui/ProviderRuntimeDownloadOperation.hpp"
#include "setup/ReplayDataLoader.hpp"
#include "setup/WizardLibrarySource.hpp"
#include "setup/replay_dataset_loading.hpp"
#include "storage/DataManager.hpp"
#include "storage/DatasetSourceCoordinator.hpp"
#include "storage/market_data_library.hpp"
#include "core/Errors.hpp"
#include "core/LogFile.hpp"
#include "instruments/FxcpStore.hpp"
#include "instruments/repository_context_bridge.hpp"
#include "storage/OVTBinaryReader.hpp"
#include "storage/RepositoryFixture.hpp"
#include "support/EventLoopWait.hpp"
#include "ui/SettingsBackend.hpp"

namespace tav::providers::ui {
namespace {

namespace fs = std::filesystem;
using test_support::wait_until;

class LoopbackNoSettings final : public tav::ui::SettingsBackend {
public:
    [[nodiscard]] QVariant value(const QString&) const override { return {}; }
    void set_value(const QString&, const QVariant&) override {}
    void clear() override {}
    void sync() override {}
};

class LoopbackNotifier final : public Notifier {
public:
    void information(QWidget*, const QString& title, const QString& text) override { add(title, text); }
    void warning(QWidget*, const QString& title, const QString& text) override { add(title, text); }
    void critical(QWidget*, const QString& title, const QString& text) override { add(title, text); }
    bool question_yes_no(QWidget* parent, const QString& title, const QString& text) override {
        add(title, text);
        // As the program asks: a modal box on the event loop, answered by a hand.
        return real_questions ? QtNotifier().question_yes_no(parent, title, text) : true;
    }
    QString choose_action(QWidget*, const ActionMessage& message) override {
        add(message.title, message.text + " | " + message.informative_text);
        return {};
    }
    bool real_questions = false;
    void add(const QString& title, const QString& text) {
        std::lock_guard lock(mutex);
        boxes << title + ": " + text;
    }
    [[nodiscard]] QString all() {
        std::lock_guard lock(mutex);
        return boxes.join('\n');
    }
    void clear() {
        std::lock_guard lock(mutex);
        boxes.clear();
    }
    std::mutex mutex;
    QStringList boxes;
};

//! Answers each configuration dialog with the next symbol's request: ticks
//! ("Tick Data", resolution "tick") over the given days of January 2024.
class LoopbackDialogs final : public DialogDriver {
public:
    std::optional<QString> text_input(QWidget*, const QString&, const QString&) override { return std::nullopt; }
    int run_dialog(QDialog& dialog) override {
        auto* configuration = qobject_cast<DownloadConfigurationDialog*>(&dialog);
        if (configuration == nullptr) return QDialog::Rejected;
        configuration->dataset_type_combo->setCurrentText(dataset_type);
        configuration->timeframe_combo->setCurrentText(resolution);
        offered_resolution = configuration->timeframe_combo->currentText();
        configuration->start_date_edit->setDate(QDate(2024, 1, first_day));
        configuration->end_date_edit->setDate(QDate(2024, 1, last_day));
        configuration->download_button->click();
        return configuration->result();
    }
    int first_day = 2;
    int last_day = 3;
    QString dataset_type = QStringLiteral("Tick Data");
    QString resolution = QStringLiteral("tick");
    QString offered_resolution;
};

//! The setup window as its replay-data preparation sees it: the chosen
//! dataset, replay mode and start, and what it is told back.
class LoopbackSetupView final : public tav::setup::DataSelectionView {
public:
    [[nodiscard]] std::string current_dataset_path() const override { return dataset_path; }
    [[nodiscard]] std::string replay_mode() const override { return mode; }
    [[nodiscard]] std::string timezone_name() const override { return "UTC"; }
    void show_timezone(const std::string&) override {}
    [[nodiscard]] std::optional<core::LocalTime> picked_start() const override { return std::nullopt; }
    void show_message(tav::setup::MessageKind, std::string_view title, std::string_view text) override {
        messages += std::string(title) + ": " + std::string(text) + "\n";
    }
    void show_file_label(const std::string&) override {}
    void show_symbol(const std::string&) override {}
    void show_dataset_type(const std::string&) override {}
    void show_timeframe(const std::string&) override {}
    void show_range(const std::string& text) override { range = text; }
    [[nodiscard]] tav::setup::DatePickers date_pickers() const override { return pickers; }
    void set_date_pickers(const tav::setup::DatePickers& value) override { pickers = value; }
    void set_start_enabled(bool) override {}
    void apply_tick_csv_loading(const tav::setup::TickCsvLoadingControls&) override {}

    std::string dataset_path;
    std::string mode;
    std::string range;
    std::string messages;
    tav::setup::DatePickers pickers;
};

class LoopbackReplayRuntime final : public tav::setup::ReplayRuntimePort {};

//! A real EURUSD-like hour: a tick every 20 s, bids with a fifth decimal,
//! asks 0.3 to 0.4 pips above.
std::string loopback_hour_body(std::uint32_t base_bid) {
    std::vector<testing::Bi5Record> records;
    for (std::uint32_t i = 0; i < 180; ++i) {
        const std::uint32_t bid = base_bid + (i * 7U) % 23U;
        records.push_back({i * 20'000U, bid + 3U + i % 2U, bid, 1.5F, 0.75F});
    }
    return testing::lzma_alone(testing::encode_records(records));
}

std::string loopback_hour_path(int day, int hour) { return fmt::format("2024/00/{:02d}/{:02d}", day, hour); }

class DukascopyLoopbackDownload : public storage::testing::RepositoryTest {
protected:
    DukascopyLoopbackDownload()
        : geometry(QString::fromStdString((temp.path() / "geometry.ini").string()), QSettings::IniFormat) {
        server.start();
        store = std::make_shared<ProviderCredentialLifecycleStore>(temp.path() / "credentials.dpapi");
        ManagerWindowServices services;
        services.notifier = notifier;
        services.dialogs = dialogs;
        services.ui_settings = std::make_shared<LoopbackNoSettings>();
        services.geometry_settings = &geometry;
        feed_base = server.base_url() + "/datafeed";
        services.manager_factory = [this](storage::DataRepository& repo) {
            auto registry = std::make_shared<ProviderRegistry>();
            dukascopy::DukascopyProviderOptions options;
            options.data_folder = repo.storage_path();
            options.user_data = repo.user_data_manager();
            // Each download's manager reads the feed address and clock as the test has them then.
            options.manager_factory = [this, &repo](const std::optional<std::string>& backend,
                                                    const std::optional<fs::path>& folder) {
                dukascopy::DataSourceManagerOptions base;
                base.user_data = repo.user_data_manager();
                base.environment = no_variables;
                base.dukascopy_health_memory = &health;
                dukascopy::DukascopyDownloaderSettings feed;
                feed.base_url = feed_base;
                feed.ca_file = server.ca_file();
                feed.timeout_seconds = feed_timeout_seconds;
                feed.environment = no_variables;
                feed.print = [](std::string_view) {};
                if (feed_clock_speed != 1.0) {
                    const auto real = dukascopy::performance_clock();
                    const double origin = real();
                    feed.clock = [real, origin, speed = feed_clock_speed] { return origin + (real() - origin) * speed; };
                }
                base.legacy_settings = feed;
                return dukascopy::data_source_window_manager_factory(base)(backend, folder);
            };
            options.catalog_fetcher = [] { return std::vector<std::string>{"EURUSD", "GBPUSD", "EURGBP", "AUDUSD"}; };
            provider = dukascopy::register_dukascopy_provider(*registry, std::move(options));
            HistoricalDataManager::Collaborators parts;
            parts.provider_registry = registry;
            parts.repository = &repo;
            // Conversion coverage is prepared through the same provider, as the application's manager does.
            const storage::UserDataManager& folders = repo.user_data_manager();
            instruments::FxcpStore fxcp_store(folders.get_internal_forex_conversion_directory());
            const FxcpSourceAcquirer acquirer(registry, parts.planner, folders.get_tick_directory(), fxcp_store.root());
            parts.conversion_pack_preparer = std::make_shared<instruments::FxcpPreparationService>(
                std::move(fxcp_store), std::string(FXCP_SOURCE_PROVIDER_ID), acquirer.as_acquirer(),
                folders.get_logs_directory());
            return std::make_unique<HistoricalDataManager>(std::move(parts));
        };
        window = std::make_unique<MarketDataManagerDialog>(&repository, nullptr, [] { return QStringLiteral("UTC"); },
                                                           store, QStringLiteral("USD"), std::move(services));
    }
    ~DukascopyLoopbackDownload() override {
        EXPECT_TRUE(wait_until([this] { return !window->has_running_work(); }));
        window.reset();
        server.stop();
    }

    void serve_days(const std::string& symbol, std::uint32_t base_bid, int first_day, int last_day) {
        for (int day = first_day; day <= last_day; ++day) {
            for (int hour = 0; hour < 24; ++hour) {
                server.script(symbol, loopback_hour_path(day, hour),
                              {{200, loopback_hour_body(base_bid + static_cast<std::uint32_t>(hour))}});
            }
        }
    }
    //! Downloads the symbol again, from the datafeed at `base` when given, with the
    //! health memory and the boxes cleared; false when it has not ended in time.
    bool download_again(const QString& symbol, const std::optional<std::string>& base = std::nullopt) {
        if (base) feed_base = *base;
        health.clear();
        notifier->clear();
        window->refresh_symbols(symbol);
        window->download_button->click();
        return wait_until_idle();
    }
    void download(const QString& symbol) {
        (void)repository.add_symbol(symbol.toStdString());
        window->refresh_symbols(symbol);
        ASSERT_TRUE(window->download_button->isEnabled());
        window->download_button->click();
    }
    bool wait_until_idle() {
        return wait_until([this] { return !window->has_running_work() && window->download_queue().empty(); });
    }
    //! The library's tick datasets by symbol.
    std::map<std::string, storage::MarketDatasetInfo> tick_datasets() {
        std::map<std::string, storage::MarketDatasetInfo> out;
        for (const auto& dataset : repository.downloaded_datasets()) {
            if (dataset.dataset_type == "tick") out[dataset.symbol] = dataset;
        }
        return out;
    }

    //! Requests the server has seen for one symbol.
    std::size_t requests_for(const std::string& symbol) {
        std::size_t count = 0;
        for (const auto& request : server.requests()) {
            count += request.path.find("/" + symbol + "/") != std::string::npos ? 1U : 0U;
        }
        return count;
    }

    //! The hours fetched for a symbol that wait for a publication.
    std::vector<core::UtcTime> kept_hours(const std::string& symbol) {
        return dukascopy::KeptHourFiles(kept_hours_folder()).kept_hours(symbol);
    }
    fs::path kept_hours_folder() {
        return repository.user_data_manager().get_config_directory() / "download_resume" / "Dukascopy_hours";
    }

    static std::optional<std::string> no_variables(const std::string&) { return std::nullopt; }

    // The program's library over the same workspace: the datasets a download
    // publishes carry their real replay context, as the setup window reads it.
    storage::DataRepository repository{storage::testing::settings_on(root), instruments::replay_context_form_builder()};
    testing::DatafeedTestServer server;
    dukascopy::DukascopyBackendHealthMemory health;
    std::string feed_base;
    double feed_clock_speed = 1.0;
    double feed_timeout_seconds = 5.0;
    QSettings geometry;
    std::shared_ptr<ProviderCredentialLifecycleStore> store;
    std::shared_ptr<LoopbackNotifier> notifier = std::make_shared<LoopbackNotifier>();
    std::shared_ptr<LoopbackDialogs> dialogs = std::make_shared<LoopbackDialogs>();
    std::shared_ptr<dukascopy::DukascopyHistoricalDataProvider> provider;
    std::unique_ptr<MarketDataManagerDialog> window;
};

TEST_F(DukascopyLoopbackDownload, TwoDaysOfTicksArriveOnTheDatafeedRoadWithTheirRealPrecision) {
    serve_days("EURUSD", 108500, 2, 3);
    download(QStringLiteral("EURUSD"));
    ASSERT_TRUE(wait_until_idle());
    EXPECT_EQ(dialogs->offered_resolution, "tick");
    const QString boxes = notifier->all();
    EXPECT_FALSE(boxes.contains("Rezir")) << boxes.toStdString();
    EXPECT_FALSE(boxes.contains("Unsupported Dukascopy timeframe")) << boxes.toStdString();
    EXPECT_EQ(server.requests().size(), 48U);

    const auto datasets = tick_datasets();
    ASSERT_EQ(datasets.count("EURUSD"), 1U) << boxes.toStdString();
    const storage::MarketDatasetInfo& ticks = datasets.at("EURUSD");
    EXPECT_EQ(ticks.start_date, "2024-01-02");
    EXPECT_EQ(ticks.end_date, "2024-01-03");
    EXPECT_EQ(fs::path(ticks.path).parent_path(), this->ticks());
    // Five decimals as delivered, never the pip's four.
    storage::OVTBinaryReader reader(ticks.path);
    reader.open();
    EXPECT_EQ(reader.metadata()["total_tick_count"], 48 * 180);
    EXPECT_EQ(reader.metadata()["price_precision"], 5);
    EXPECT_DOUBLE_EQ(reader.metadata()["tick_size"].get<double>(), 0.00001);
    ASSERT_TRUE(ticks.price_precision.has_value());
    EXPECT_EQ(*ticks.price_precision, 5);
    EXPECT_EQ(provider->statistics().backend, "LEGACY");
    for (const auto& entry : fs::directory_iterator(this->ticks())) {
        EXPECT_EQ(entry.path().extension(), ".vaza") << entry.path();
    }
}

TEST_F(DukascopyLoopbackDownload, TwoDaysDownloadedAreListedInTheSetupAndReplayFromTheirFirstCandles) {
    serve_days("EURUSD", 108500, 2, 3);
    download(QStringLiteral("EURUSD"));
    ASSERT_TRUE(wait_until_idle());

    // The setup window's dataset step lists the tick file and the candles over both days, replay-ready.
    const tav::setup::WizardLibrarySource library = tav::setup::WizardLibrarySource::of(repository);
    std::map<std::string, storage::MarketDatasetInfo> listed;
    std::string seen;
    for (const auto& dataset : storage::replay_datasets_for_market(library.list(), "Forex")) {
        seen += dataset.symbol + " " + dataset.dataset_type + " " + dataset.timeframe + " " + dataset.start_date +
                ".." + dataset.end_date + " " + dataset.path + "\n";
        if (dataset.symbol == "EURUSD") listed[dataset.dataset_type] = dataset;
    }
    ASSERT_EQ(listed.size(), 2U) << seen << notifier->all().toStdString();
    for (const auto& [type, dataset] : listed) {
        EXPECT_EQ(dataset.start_date, "2024-01-02") << type << "\n" << seen;
        EXPECT_EQ(dataset.end_date, "2024-01-03") << type << "\n" << seen;
        EXPECT_EQ(dataset.component_paths.size(), 1U) << type << "\n" << seen;
        const tav::setup::DatasetHealth health = library.health(dataset);
        EXPECT_TRUE(health.replayable) << type << " " << health.status;
    }
    EXPECT_EQ(listed.at("tick").timeframe, "Tick");
    EXPECT_EQ(listed.at("candle").timeframe, "M1");

    // What the setup's Launch runs: select the dataset, then load it at the start.
    // Ticks every 20 s (loopback_hour_body): 05:00 and midnight open on tick 0 of their hour, 09:59
    // opens on tick 177 of hour 9 and closes on tick 179.
    const auto at = [](int day, int hour, int minute) {
        return core::UtcTime{(std::chrono::sys_days{std::chrono::year{2024} / 1 / day} + std::chrono::hours{hour} +
                              std::chrono::minutes{minute})
                                 .time_since_epoch()};
    };
    struct Case {
        const char* type;
        const char* mode;
        core::UtcTime start;
        core::UtcTime first_time;  // the first candle the replay holds
        double first_open;
        core::UtcTime last_time;  // the last candle before the start
        double last_open;
        double last_close;
    };
    const Case cases[] = {
        // A tick replay starts with the 300 minutes before its start as context.
        {"tick", "Tick Replay", at(2, 10, 0), at(2, 5, 0), 1.085065, at(2, 9, 59), 1.08531, 1.08522},
        // A candle replay holds the file's candles from the first minute of the download.
        {"candle", "Candle Replay", at(2, 10, 0), at(2, 0, 0), 1.085015, at(2, 9, 59), 1.08531, 1.08522},
    };
    for (const Case& c : cases) {
        storage::DataManager data_manager;
        tav::setup::ReplayDataSelection selection;
        LoopbackReplayRuntime runtime;
        storage::DatasetSourceCoordinator coordinator;
        LoopbackSetupView view;
        view.dataset_path = listed.at(c.type).path;
        view.mode = c.mode;
        tav::setup::ReplayDataLoader loader(repository, data_manager, selection, runtime, &coordinator);
        loader.set_view(&view);
        ASSERT_TRUE(loader.load_selected_library_data()) << c.type << " " << view.messages;
        ASSERT_TRUE(loader.load_selected_dataset_file(c.start, "M1")) << c.type << " " << view.messages;
        ASSERT_NO_THROW(loader.finish_data_load(false)) << c.type;
        EXPECT_EQ(view.range, "2024-01-02 to 2024-01-03") << c.type;
        const core::CandleSeries& candles = data_manager.source_df();
        ASSERT_FALSE(candles.empty()) << c.type << " " << view.messages;
        EXPECT_EQ(candles.row(0).time, c.first_time) << c.type;
        EXPECT_NEAR(candles.row(0).open, c.first_open, 1e-9) << c.type;
        std::size_t before = 0;
        while (before < candles.size() && candles.row(before).time < c.start) ++before;
        ASSERT_GT(before, 0U) << c.type;
        const core::CandleRow last = candles.row(before - 1);
        EXPECT_EQ(last.time, c.last_time) << c.type;
        EXPECT_NEAR(last.open, c.last_open, 1e-9) << c.type;
        EXPECT_NEAR(last.close, c.last_close, 1e-9) << c.type;
    }
}

TEST_F(DukascopyLoopbackDownload, ADownloadThatFindsNothingLeavesTheGoodDatasetAsItWas) {
    serve_days("EURUSD", 108500, 2, 3);
    download(QStringLiteral("EURUSD"));
    ASSERT_TRUE(wait_until_idle());
    const storage::MarketDatasetInfo before = tick_datasets().at("EURUSD");
    const fs::path metadata = repository.metadata_path(before.path);
    const std::string stored_before = [&] {
        std::ifstream in(metadata);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    }();

    // Every hour of 8 and 9 January answers 404.
    dialogs->first_day = 8;
    dialogs->last_day = 9;
    window->refresh_symbols(QStringLiteral("EURUSD"));
    window->download_button->click();
    ASSERT_TRUE(wait_until_idle());
    const auto after = tick_datasets();
    ASSERT_EQ(after.count("EURUSD"), 1U);
    EXPECT_EQ(after.at("EURUSD").start_date, "2024-01-02");
    EXPECT_EQ(after.at("EURUSD").end_date, "2024-01-03");
    std::ifstream in(metadata);
    const std::string stored_after((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(stored_after.find("2024-01-03"), std::string::npos) << stored_after;
    EXPECT_EQ(stored_after.find("2024-01-09"), std::string::npos) << stored_after;
    (void)stored_before;
}

TEST_F(DukascopyLoopbackDownload, ADownloadOverTheDaysOfAnImportedTickFileAsksFirstAndWritesAFileOfItsOwn) {
    // The trader imported ticks of the same days from a file of their own first.
    const fs::path csv = temp.path() / "EURUSD_ticks_export.csv";
    {
        std::ofstream out(csv, std::ios::binary);
        out << "Timestamp,Bid,Ask\n2024-01-02 00:00:05,1.08501,1.08504\n2024-01-02 12:30:00,1.08611,1.08613\n"
               "2024-01-03 23:59:58,1.08420,1.08423\n";
    }
    imports::ImportOptions options = default_import_options();
    options.symbol_id = "EURUSD";
    options.timezone.mode = imports::ImportTimezoneMode::PROVIDER_TIME;
    options.timezone.timezone_name = "UTC";
    ImportRun run;
    run.options = options;
    ASSERT_TRUE(window->manager().run_import_path(csv, run).success);
    window->refresh_symbols(QStringLiteral("EURUSD"));
    const auto eurusd_ticks = [&] {
        std::map<std::string, storage::MarketDatasetInfo> by_provider;
        for (const auto& dataset : repository.downloaded_datasets()) {
            if (dataset.symbol == "EURUSD" && dataset.dataset_type == "tick") by_provider[dataset.provider] = dataset;
        }
        return by_provider;
    };
    ASSERT_EQ(eurusd_ticks().count("csv"), 1U);
    const std::string imported_path = eurusd_ticks().at("csv").path;

    serve_days("EURUSD", 108500, 2, 3);
    ASSERT_TRUE(download_again(QStringLiteral("EURUSD")));
    const QString boxes = notifier->all();
    EXPECT_TRUE(boxes.startsWith("Second Dataset: The library already holds EURUSD tick data from 2024-01-02 to "
                                 "2024-01-03 (csv). The Dukascopy download of EURUSD is of another provider"))
        << boxes.toStdString();
    EXPECT_TRUE(boxes.contains("Download it as a second dataset?")) << boxes.toStdString();

    // Both are listed, each in its own file, the import's as it was.
    const auto held = eurusd_ticks();
    ASSERT_EQ(held.size(), 2U) << boxes.toStdString();
    ASSERT_EQ(held.count("Dukascopy") + held.count("dukascopy"), 1U);
    EXPECT_EQ(held.at("csv").path, imported_path);
    storage::OVTBinaryReader imported(imported_path);
    imported.open();
    EXPECT_EQ(imported.metadata()["provider"], "csv");
    EXPECT_EQ(imported.read_ticks().size(), 3U);
    const storage::MarketDatasetInfo& downloaded = held.count("Dukascopy") ? held.at("Dukascopy") : held.at("dukascopy");
    EXPECT_NE(downloaded.path, imported_path);
    storage::OVTBinaryReader fetched(downloaded.path);
    fetched.open();
    EXPECT_EQ(fetched.metadata()["total_tick_count"], 48 * 180);

    // A later download over those days and one more adds the day to Dukascopy's own
    // dataset: no second dataset begins, so nothing is asked.
    serve_days("EURUSD", 108500, 4, 4);
    dialogs->last_day = 4;
    ASSERT_TRUE(download_again(QStringLiteral("EURUSD")));
    EXPECT_EQ(notifier->all().indexOf("Second Dataset"), -1) << notifier->all().toStdString();
    const auto again = eurusd_ticks();
    ASSERT_EQ(again.size(), 2U) << notifier->all().toStdString();
    EXPECT_EQ(again.at("csv").path, imported_path);
    const storage::MarketDatasetInfo& extended = again.count("Dukascopy") ? again.at("Dukascopy") : again.at("dukascopy");
    EXPECT_EQ(extended.end_date, "2024-01-04");
}

TEST_F(DukascopyLoopbackDownload, ThreadsTwoSymbolsDownloadAtOnceEachWithItsOwnManager) {
    serve_days("EURUSD", 108500, 2, 3);
    serve_days("GBPUSD", 127100, 2, 3);
    download(QStringLiteral("EURUSD"));
    download(QStringLiteral("GBPUSD"));
    ASSERT_TRUE(wait_until_idle());
    const auto datasets = tick_datasets();
    for (const char* symbol : {"EURUSD", "GBPUSD"}) {
        ASSERT_EQ(datasets.count(symbol), 1U) << symbol << " " << notifier->all().toStdString();
        EXPECT_EQ(datasets.at(symbol).start_date, "2024-01-02") << symbol;
        EXPECT_EQ(datasets.at(symbol).end_date, "2024-01-03") << symbol;
        storage::OVTBinaryReader reader(datasets.at(symbol).path);
        reader.open();
        EXPECT_EQ(reader.metadata()["total_tick_count"], 48 * 180) << symbol;
    }
    EXPECT_EQ(server.requests().size(), 96U);
}

TEST_F(DukascopyLoopbackDownload, ThreadsAConversionPreparationRunsBesideTwoDownloads) {
    // EURGBP in a USD account needs GBPUSD rates: the Repair tab offers to prepare them.
    serve_days("EURGBP", 85900, 2, 3);
    download(QStringLiteral("EURGBP"));
    ASSERT_TRUE(wait_until_idle());
    ASSERT_EQ(tick_datasets().count("EURGBP"), 1U) << notifier->all().toStdString();
    serve_days("EURUSD", 108500, 2, 3);
    serve_days("AUDUSD", 67100, 2, 3);
    // The conversion reads GBPUSD from a week before the data on (December is month 11 on the datafeed).
    serve_days("GBPUSD", 127100, 1, 3);
    for (int day = 24; day <= 31; ++day) {
        for (int hour = 0; hour < 24; ++hour) {
            server.script("GBPUSD", fmt::format("2023/11/{:02d}/{:02d}", day, hour),
                          {{200, loopback_hour_body(127100U + static_cast<std::uint32_t>(hour))}});
        }
    }
    const std::size_t conversion_requests_before = requests_for("GBPUSD");

    // Two downloads start, then Repair → Prepare Forex Conversion runs beside them.
    notifier->clear();
    download(QStringLiteral("EURUSD"));
    download(QStringLiteral("AUDUSD"));
    window->refresh_repair_discovery();
    ASSERT_EQ(window->repair_issues().size(), 1U) << notifier->all().toStdString();
    ASSERT_TRUE(window->prepare_conversion_button->isEnabled());
    EXPECT_EQ(window->download_queue().active().size(), 2U);
    window->prepare_conversion_button->click();
    ASSERT_TRUE(wait_until_idle());

    const std::string boxes = notifier->all().toStdString();
    EXPECT_NE(boxes.find("Forex Conversion Ready"), std::string::npos) << boxes;
    EXPECT_EQ(boxes.find("Failed"), std::string::npos) << boxes;
    const auto datasets = tick_datasets();
    for (const char* symbol : {"EURUSD", "AUDUSD", "EURGBP"}) {
        ASSERT_EQ(datasets.count(symbol), 1U) << symbol << " " << boxes;
        EXPECT_EQ(datasets.at(symbol).start_date, "2024-01-02") << symbol;
        EXPECT_EQ(datasets.at(symbol).end_date, "2024-01-03") << symbol;
        storage::OVTBinaryReader reader(datasets.at(symbol).path);
        reader.open();
        EXPECT_EQ(reader.metadata()["total_tick_count"], 48 * 180) << symbol;
    }
    // The conversion fetched GBPUSD, and nothing is left to repair.
    EXPECT_GT(requests_for("GBPUSD"), conversion_requests_before);
    window->refresh_repair_discovery();
    EXPECT_TRUE(window->repair_issues().empty()) << boxes;
}

TEST_F(DukascopyLoopbackDownload, CancelMidDownloadPublishesNothingAndTheNextRunResumesFromTheFetchedHours) {
    // Every hour answers slowly, so the download is still fetching when Cancel comes.
    for (int day = 2; day <= 3; ++day) {
        for (int hour = 0; hour < 24; ++hour) {
            server.script("EURUSD", loopback_hour_path(day, hour), {{200, loopback_hour_body(108500), 400, false}});
        }
    }
    download(QStringLiteral("EURUSD"));
    ASSERT_TRUE(wait_until([&] { return kept_hours("EURUSD").size() >= 2U; }));
    const auto& active = window->download_queue().active();
    ASSERT_EQ(active.size(), 1U);
    auto* operation = static_cast<QObject*>(const_cast<void*>(active.front().handle));
    ASSERT_EQ(window->download_rows(operation).size(), 1U);
    window->download_rows(operation).front()->cancel_button()->click();
    ASSERT_TRUE(wait_until_idle());
    ASSERT_EQ(window->settled_download_rows().size(), 1U);
    EXPECT_EQ(window->settled_download_rows().front()->stage_label()->text(), "Cancelled");
    EXPECT_LT(server.requests().size(), 48U);
    if (fs::exists(this->ticks())) {
        for (const auto& entry : fs::directory_iterator(this->ticks())) {
            ADD_FAILURE() << "left behind: " << entry.path();
        }
    }

    // The same download again asks only for the hours the cancelled one had not fetched.
    const std::vector<core::UtcTime> kept = kept_hours("EURUSD");
    ASSERT_GE(kept.size(), 2U);
    ASSERT_LT(kept.size(), 48U);
    serve_days("EURUSD", 108500, 2, 3);
    const std::size_t asked_before = server.requests().size();
    window->refresh_symbols(QStringLiteral("EURUSD"));
    window->download_button->click();
    ASSERT_TRUE(wait_until_idle());
    const auto requests = server.requests();
    EXPECT_EQ(requests.size() - asked_before, 48U - kept.size());
    for (std::size_t i = asked_before; i < requests.size(); ++i) {
        for (const core::UtcTime hour : kept) {
            const auto day = std::chrono::floor<std::chrono::days>(hour);
            const auto h = std::chrono::duration_cast<std::chrono::hours>(hour - day).count();
            const auto date = std::chrono::year_month_day{day};
            EXPECT_EQ(requests[i].path.find(loopback_hour_path(static_cast<int>(static_cast<unsigned>(date.day())),
                                                               static_cast<int>(h))),
                      std::string::npos)
                << "asked again: " << requests[i].path;
        }
    }
    const auto datasets = tick_datasets();
    ASSERT_EQ(datasets.count("EURUSD"), 1U) << notifier->all().toStdString();
    storage::OVTBinaryReader reader(datasets.at("EURUSD").path);
    reader.open();
    EXPECT_EQ(reader.metadata()["total_tick_count"], 48 * 180);
    EXPECT_TRUE(kept_hours("EURUSD").empty());
    EXPECT_FALSE(fs::exists(kept_hours_folder()));
}

//! A left click through the widget's window, as the platform delivers a hand's.
void click_by_hand(QWidget& widget) {
    QWindow* window = widget.window()->windowHandle();
    ASSERT_NE(window, nullptr);
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, widget.mapTo(widget.window(), widget.rect().center()));
}

//! Presses Yes on the next question box that comes up modally.
void answer_yes_by_hand(QTimer& timer) {
    QObject::connect(&timer, &QTimer::timeout, [&timer] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr || !box->isVisible()) return;
        timer.stop();
        click_by_hand(*box->button(QMessageBox::Yes));
    });
    timer.start(20);
}

//! The Completed Downloads rows as "title | badge | conversion note".
QStringList completed_rates(const MarketDataManagerDialog& window) {
    QStringList rows;
    for (const QFrame* row : window.completed_downloads_panel->findChildren<QFrame*>("RecentRow")) {
        const QLabel* title = row->findChild<QLabel*>("RecentSymbol");
        const QLabel* badge = row->findChild<QLabel*>("RecentBadgeSuccess");
        if (badge == nullptr) badge = row->findChild<QLabel*>("RecentBadgeWarning");
        const QLabel* note = row->findChild<QLabel*>("RecentMetaWarning");
        rows << (title != nullptr ? title->text() : QString()) + " | " +
                    (badge != nullptr ? badge->text() : QString()) + " | " + (note != nullptr ? note->text() : QString());
    }
    return rows;
}

TEST_F(DukascopyLoopbackDownload, CancelWhileConversionRatesArriveStopsWithinSecondsAndTheRowSaysCancelled) {
    // EURGBP in a USD account needs GBPUSD rates, fetched from a week before the data; each hour answers slowly.
    serve_days("EURGBP", 85900, 2, 3);
    const auto slow_gbpusd = [this](const std::string& path, int hour) {
        server.script("GBPUSD", path, {{200, loopback_hour_body(127100U + static_cast<std::uint32_t>(hour)), 300}});
    };
    for (int day = 24; day <= 31; ++day) {
        for (int hour = 0; hour < 24; ++hour) slow_gbpusd(fmt::format("2023/11/{:02d}/{:02d}", day, hour), hour);
    }
    for (int day = 1; day <= 3; ++day) {
        for (int hour = 0; hour < 24; ++hour) slow_gbpusd(loopback_hour_path(day, hour), hour);
    }
    notifier->real_questions = true;
    window->resize(1280, 720);
    window->show();
    download(QStringLiteral("EURGBP"));
    ASSERT_TRUE(wait_until([&] { return requests_for("GBPUSD") >= 2U; })) << notifier->all().toStdString();
    const auto& active = window->download_queue().active();
    ASSERT_EQ(active.size(), 1U);
    auto* operation = static_cast<QObject*>(const_cast<void*>(active.front().handle));
    ActiveDownloadRow* row = window->download_rows(operation).front();
    // The row says what the download now fetches, and why from before the range.
    EXPECT_TRUE(wait_until([&] { return row->details_label()->text().contains("GBPUSD"); }));
    EXPECT_TRUE(row->details_label()->text().contains("from a week before the data"))
        << row->details_label()->text().toStdString();

    QTimer answer;
    answer_yes_by_hand(answer);
    click_by_hand(*row->cancel_button());
    const auto asked = std::chrono::steady_clock::now();
    ASSERT_TRUE(wait_until_idle()) << "the conversion phase did not stop";
    EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(10));
    EXPECT_NE(notifier->all().indexOf("Cancel Download: Stop the download of EURGBP"), -1)
        << notifier->all().toStdString();
    ASSERT_EQ(window->settled_download_rows().size(), 1U);
    const ActiveDownloadRow* settled = window->settled_download_rows().front();
    EXPECT_EQ(settled->stage_label()->text(), "Cancelled");
    EXPECT_TRUE(settled->details_label()->text().contains("conversion rates were not prepared"))
        << settled->details_label()->text().toStdString();
    EXPECT_LT(requests_for("GBPUSD"), 60U);
    // The EURGBP ticks had been registered before the conversion began, and stay.
    EXPECT_EQ(tick_datasets().count("EURGBP"), 1U);
    EXPECT_EQ(notifier->all().indexOf("Completed"), -1) << notifier->all().toStdString();
    // Completed Downloads lists them with the rates they still lack, also when the window opens again.
    for (int opened = 0; opened < 2; ++opened) {
        const QStringList rates = completed_rates(*window);
        EXPECT_TRUE(rates.contains("EURGBP - Tick Data | Provider: Dukascopy | Completed | Conversion rates missing: "
                                   "GBPUSD for a USD account"))
            << rates.join('\n').toStdString();
        window->refresh_symbols();
    }
    window->hide();
}

//! The Completed Downloads rows as "title | badge | missing".
QStringList completed_rows(const MarketDataManagerDialog& window) {
    QStringList rows;
    for (const QFrame* row : window.completed_downloads_panel->findChildren<QFrame*>("RecentRow")) {
        const QLabel* title = row->findChild<QLabel*>("RecentSymbol");
        const QLabel* badge = row->findChild<QLabel*>("RecentBadgeWarning");
        if (badge == nullptr) badge = row->findChild<QLabel*>("RecentBadgeSuccess");
        QString missing;
        for (const QLabel* meta : row->findChildren<QLabel*>("RecentMeta")) {
            if (meta->text().contains("missing")) missing = meta->text();
        }
        rows << (title != nullptr ? title->text() : QString()) + " | " + (badge != nullptr ? badge->text() : QString()) +
                    " | " + missing;
    }
    rows.sort();  // newest first, and both of a download are as new
    return rows;
}

TEST_F(DukascopyLoopbackDownload, APartialDownloadIsListedAsPartialWithItsMissingHoursUntilTheyArrive) {
    feed_clock_speed = 20.0;  // the retry pauses pass quickly
    serve_days("AUDUSD", 67100, 2, 3);
    server.script("AUDUSD", loopback_hour_path(2, 10), {{503, "busy"}});
    server.script("AUDUSD", loopback_hour_path(3, 15), {{503, "busy"}});
    download(QStringLiteral("AUDUSD"));
    ASSERT_TRUE(wait_until_idle());
    EXPECT_NE(notifier->all().indexOf("AUDUSD partially completed: 46 / 48"), -1) << notifier->all().toStdString();
    // The ticks and the candles made from them both lack the two hours.
    const QString missing = " | Partial | 2 hours missing: 2024-01-02 10:00 UTC (1 h), 2024-01-03 15:00 UTC (1 h)";
    const QStringList partial = completed_rows(*window);
    EXPECT_EQ(partial, QStringList({"AUDUSD - Candle Data | Provider: Dukascopy" + missing,
                                    "AUDUSD - Tick Data | Provider: Dukascopy" + missing}))
        << partial.join('\n').toStdString();

    // Once the missing hours arrive the same datasets read Completed.
    serve_days("AUDUSD", 67100, 2, 3);
    ASSERT_TRUE(download_again(QStringLiteral("AUDUSD")));
    const QStringList completed = completed_rows(*window);
    EXPECT_EQ(completed, QStringList({"AUDUSD - Candle Data | Provider: Dukascopy | Completed | ",
                                      "AUDUSD - Tick Data | Provider: Dukascopy | Completed | "}))
        << completed.join('\n').toStdString();
}

TEST_F(DukascopyLoopbackDownload, AnOutageNamesItsCauseInTheFailureBox) {
    std::string closed_port;
    {
        testing::DatafeedTestServer gone;
        gone.start();
        closed_port = gone.base_url();
        gone.stop();
    }
    for (int day = 2; day <= 3; ++day) {
        for (int hour = 0; hour < 24; ++hour) {
            server.script("EURUSD", loopback_hour_path(day, hour), {{503, "busy"}});
        }
    }
    struct Case {
        const char* name;
        std::string base;
        const char* cause;
    };
    const Case cases[] = {
        {"nothing listens", closed_port + "/datafeed", "No connection to Dukascopy"},
        {"service unavailable", server.base_url() + "/datafeed", "Dukascopy answered HTTP 503"},
    };
    feed_clock_speed = 20.0;  // the retry pauses and the server-busy back-off pass quickly
    (void)repository.add_symbol("EURUSD");
    for (const Case& c : cases) {
        ASSERT_TRUE(download_again(QStringLiteral("EURUSD"), c.base)) << c.name;
        const std::string boxes = notifier->all().toStdString();
        EXPECT_NE(boxes.find("Download Failed: "), std::string::npos) << c.name << "\n" << boxes;
        EXPECT_NE(boxes.find(c.cause), std::string::npos) << c.name << "\n" << boxes;
        EXPECT_EQ(boxes.find("unsuccessful result"), std::string::npos) << c.name << "\n" << boxes;
        EXPECT_EQ(boxes.find("Check symbol mapping"), std::string::npos) << c.name << "\n" << boxes;
    }
    EXPECT_TRUE(tick_datasets().empty());

    // Execution History keeps each cause; a double click on its row shows it whole.
    window->update_execution_history();
    QTableWidget* history = window->execution_history_table;
    ASSERT_NE(history, nullptr);
    for (const Case& c : cases) {
        int found = -1;
        for (int row = 0; row < history->rowCount(); ++row) {
            const QTableWidgetItem* errors = history->item(row, 7);
            if (errors != nullptr && errors->text().contains(QString::fromLatin1(c.cause))) found = row;
        }
        ASSERT_GE(found, 0) << c.name;
        notifier->clear();
        emit history->cellDoubleClicked(found, 2);
        const std::string details = notifier->all().toStdString();
        EXPECT_EQ(details.rfind("Execution Details: Execution ID: ", 0), 0U) << details;
        EXPECT_NE(details.find(std::string("\nErrors: ")), std::string::npos) << details;
        EXPECT_NE(details.find(c.cause), std::string::npos) << details;
        EXPECT_NE(details.find("\nStatus: Failed"), std::string::npos) << details;
    }
}

TEST_F(DukascopyLoopbackDownload, ACandleDownloadCoversTheWholeRangeWithTheTicksAlreadyHeld) {
    serve_days("EURUSD", 108500, 2, 3);
    dialogs->last_day = 2;
    download(QStringLiteral("EURUSD"));
    ASSERT_TRUE(wait_until_idle());
    ASSERT_EQ(server.requests().size(), 24U);

    // H1 candles of 2 and 3 January: only the 3rd is fetched, the 2nd comes from the held ticks.
    dialogs->last_day = 3;
    dialogs->dataset_type = QStringLiteral("Candle Data");
    dialogs->resolution = QStringLiteral("H1");
    window->refresh_symbols(QStringLiteral("EURUSD"));
    window->download_button->click();
    ASSERT_TRUE(wait_until_idle());
    EXPECT_EQ(server.requests().size(), 48U);
    std::optional<storage::MarketDatasetInfo> candles;
    std::string listed;
    for (const auto& dataset : repository.downloaded_datasets()) {
        listed += dataset.dataset_type + " " + dataset.timeframe + " " + dataset.start_date + ".." + dataset.end_date +
                  " " + dataset.path + "\n";
        for (const auto& component : dataset.component_paths) listed += "  component " + component + "\n";
        if (dataset.symbol == "EURUSD" && dataset.dataset_type == "candle" && dataset.timeframe == "H1" &&
            dataset.start_date == "2024-01-02") {
            candles = dataset;
        }
    }
    ASSERT_TRUE(candles.has_value()) << listed << notifier->all().toStdString();
    EXPECT_EQ(candles->end_date, "2024-01-03") << listed;
    // The published file holds the whole range: one H1 candle per hour of both days.
    std::vector<std::string> rows;
    for (const std::string& component : candles->component_paths) {
        std::ifstream in(component);
        std::vector<std::string> own;
        for (std::string line; std::getline(in, line);) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (!line.empty()) own.push_back(line);
        }
        if (own.size() > rows.size()) rows = std::move(own);
    }
    ASSERT_EQ(rows.size(), 1U + 48U) << listed;
    for (std::size_t hour = 0; hour < 24; ++hour) {
        const std::string& held = rows[1 + hour];
        const std::string& fetched = rows[1 + 24 + hour];
        // Both days are served the same hours, so a candle made from held ticks
        // equals the one made from fetched ticks at the same hour of the day.
        EXPECT_EQ(held.substr(held.find(',')), fetched.substr(fetched.find(','))) << held << " / " << fetched;
        // Mids at their six decimals, without float noise.
        std::stringstream fields(held.substr(held.find(',') + 1));
        for (std::string value; std::getline(fields, value, ',');) {
            const std::size_t dot = value.find('.');
            EXPECT_TRUE(dot == std::string::npos || value.size() - dot - 1 <= 6) << held;
        }
    }
}

TEST_F(DukascopyLoopbackDownload, HoursFetchedAgainFoldIntoTheOneCandleFileOfTheirTimeframe) {
    // Hour 10 of 2 January fails all three attempts of the first download and is served to the second.
    struct Case {
        const char* symbol;
        std::uint32_t base_bid;
        QString dataset_type;
        QString resolution;
        std::string timeframe;
        std::size_t rows;  // a tick every 20 s: every minute (hour) of the day has a candle
        const char* ten_o_clock_open;
    };
    const Case cases[] = {
        {"EURUSD", 108500, QStringLiteral("Tick Data"), QStringLiteral("tick"), "M1", 24U * 60U, "1.085115"},
        {"GBPUSD", 127100, QStringLiteral("Candle Data"), QStringLiteral("H1"), "H1", 24U, "1.271115"},
    };
    feed_clock_speed = 20.0;  // the retry pauses pass quickly
    dialogs->first_day = 2;
    dialogs->last_day = 2;
    for (const Case& c : cases) {
        serve_days(c.symbol, c.base_bid, 2, 2);
        server.script(c.symbol, loopback_hour_path(2, 10),
                      {{500, "oops"}, {500, "oops"}, {500, "oops"}, {200, loopback_hour_body(c.base_bid + 10U)}});
        dialogs->dataset_type = c.dataset_type;
        dialogs->resolution = c.resolution;
        notifier->clear();
        download(QString::fromLatin1(c.symbol));
        ASSERT_TRUE(wait_until_idle()) << c.symbol;
        ASSERT_TRUE(notifier->all().contains("Download Partially Completed")) << notifier->all().toStdString();
        window->refresh_symbols(QString::fromLatin1(c.symbol));
        window->download_button->click();
        ASSERT_TRUE(wait_until_idle()) << c.symbol;

        // One file of the timeframe is left, and the library lists it as one dataset over the day.
        std::string files;
        std::vector<fs::path> own;
        for (const auto& entry : fs::directory_iterator(this->candles())) {
            files += entry.path().filename().string() + "\n";
            const std::string name = entry.path().filename().string();
            if (name.rfind(std::string(c.symbol) + "_", 0) == 0 && name.find("_" + c.timeframe) != std::string::npos) {
                own.push_back(entry.path());
            }
        }
        ASSERT_EQ(own.size(), 1U) << c.symbol << "\n" << files;
        std::vector<storage::MarketDatasetInfo> listed;
        for (const auto& dataset : repository.downloaded_datasets()) {
            if (dataset.symbol == c.symbol && dataset.dataset_type == "candle") listed.push_back(dataset);
        }
        ASSERT_EQ(listed.size(), 1U) << c.symbol << "\n" << files;
        EXPECT_EQ(listed.front().timeframe, c.timeframe);
        EXPECT_EQ(listed.front().start_date, "2024-01-02") << c.symbol;
        EXPECT_EQ(listed.front().end_date, "2024-01-02") << c.symbol;
        EXPECT_EQ(listed.front().component_paths, std::vector<std::string>{own.front().string()}) << c.symbol;

        // Its rows are the whole day, the hour fetched again among them, in time order.
        std::ifstream in(own.front());
        std::vector<std::string> rows;
        for (std::string line; std::getline(in, line);) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (!line.empty()) rows.push_back(line);
        }
        ASSERT_EQ(rows.size(), 1U + c.rows) << c.symbol;
        EXPECT_TRUE(std::is_sorted(rows.begin() + 1, rows.end())) << c.symbol;
        const std::size_t ten = 1U + 10U * c.rows / 24U;
        EXPECT_EQ(rows[ten].substr(0, 10) + " " + rows[ten].substr(11, 8), "2024-01-02 10:00:00") << rows[ten];
        EXPECT_EQ(rows[ten].substr(rows[ten].find(',') + 1, std::string(c.ten_o_clock_open).size()),
                  c.ten_o_clock_open)
            << rows[ten];
        storage::OVTBinaryReader reader(tick_datasets().at(c.symbol).path);
        reader.open();
        EXPECT_EQ(reader.metadata()["total_tick_count"], 24 * 180) << c.symbol;
    }
}

TEST_F(DukascopyLoopbackDownload, AGarbledHourIsAGapWhoseReasonThePartialBoxGives) {
    serve_days("EURUSD", 108500, 2, 3);
    server.script("EURUSD", loopback_hour_path(2, 5), {{200, "<html>proxy error page</html>"}});
    download(QStringLiteral("EURUSD"));
    ASSERT_TRUE(wait_until_idle());
    const std::string boxes = notifier->all().toStdString();
    EXPECT_NE(boxes.find("Download Partially Completed: EURUSD partially completed: 47 / 48 expected trading-hour "
                         "files acquired."),
              std::string::npos)
        << boxes;
    EXPECT_NE(boxes.find("1 trading-hour file could not be retrieved. Dukascopy sent hour files that could not be "
                         "read"),
              std::string::npos)
        << boxes;
    EXPECT_NE(boxes.find("for 1 of 48 hours."), std::string::npos) << boxes;
    const auto datasets = tick_datasets();
    ASSERT_EQ(datasets.count("EURUSD"), 1U);
    storage::OVTBinaryReader reader(datasets.at("EURUSD").path);
    reader.open();
    EXPECT_EQ(reader.metadata()["total_tick_count"], 47 * 180);
}

TEST_F(DukascopyLoopbackDownload, AnHourAnsweredBusyIsWaitedForAndTheRowSaysWhatFor) {
    serve_days("EURUSD", 108500, 2, 2);
    server.script("EURUSD", loopback_hour_path(2, 5),
                  {{503, "busy"}, {503, "busy"}, {200, loopback_hour_body(108505)}});
    dialogs->last_day = 2;
    download(QStringLiteral("EURUSD"));
    const auto& active = window->download_queue().active();
    ASSERT_EQ(active.size(), 1U);
    auto* operation = static_cast<QObject*>(const_cast<void*>(active.front().handle));
    ASSERT_EQ(window->download_rows(operation).size(), 1U);
    ActiveDownloadRow* row = window->download_rows(operation).front();
    // What the row says after each progress mapping, read as the trader reads it.
    QStringList seen;
    QObject::connect(qobject_cast<ProviderRuntimeDownloadOperation*>(operation),
                     &ProviderRuntimeDownloadOperation::progress, row, [&seen, row] {
                         const QString line = row->stage_label()->text() + " | " + row->details_label()->text();
                         if (seen.isEmpty() || seen.last() != line) seen << line;
                     });
    ASSERT_TRUE(wait_until_idle());
    EXPECT_EQ(server.requests().size(), 26U);
    ASSERT_EQ(tick_datasets().count("EURUSD"), 1U) << notifier->all().toStdString();

    const auto said = [&seen](const QString& text) {
        return std::any_of(seen.begin(), seen.end(), [&](const QString& line) { return line.contains(text); });
    };
    EXPECT_TRUE(said("Waiting | Waiting for ")) << seen.join('\n').toStdString();
    EXPECT_TRUE(said("the 2024-01-02 05:00 UTC hour file to be tried again (attempt 2 of 3)") ||
                said("Dukascopy: the server is busy"))
        << seen.join('\n').toStdString();
    // A time left stands beside a remainder counted the same way, never beside one still being worked out.
    for (const QString& line : seen) {
        EXPECT_FALSE(line.contains("Calculating... remaining") && !line.contains("ETA: Calculating..."))
            << line.toStdString();
        EXPECT_FALSE(line.contains("Starting...") && !line.contains(" 0 B / ")) << line.toStdString();
    }
    EXPECT_TRUE(said(" of 24 hour files remaining    ETA: ")) << seen.join('\n').toStdString();
}

// A download that fetched no hour is a failure that names its cause, even
// beside a dataset the symbol already has: never "partially completed 0 / 24".
TEST_F(DukascopyLoopbackDownload, ADownloadThatFetchedNoHourFailsWithItsCause) {
    serve_days("EURUSD", 108500, 2, 3);
    download(QStringLiteral("EURUSD"));
    ASSERT_TRUE(wait_until_idle());
    ASSERT_EQ(tick_datasets().count("EURUSD"), 1U) << notifier->all().toStdString();

    // A copy of the datafeed under a certificate the client does not trust.
    testing::DatafeedTestServer impostor;
    impostor.start();
    for (int hour = 0; hour < 24; ++hour) {
        impostor.script("EURUSD", loopback_hour_path(8, hour), {{200, loopback_hour_body(108500U)}});
    }
    struct Case {
        const char* name;
        std::string base;
        testing::ScriptedAnswer answer;
        const char* cause;
    };
    const Case cases[] = {
        {"garbage hour files", server.base_url() + "/datafeed", {200, "<html>proxy error page</html>"},
         "Dukascopy sent hour files that could not be read"},
        {"certificate refused", impostor.base_url() + "/datafeed", {}, "certificate"},
        {"2 GB body", server.base_url() + "/datafeed", testing::ScriptedAnswer::announcing(std::size_t{2} << 30),
         "larger than any hour file"},
    };
    feed_clock_speed = 20.0;  // the retry pauses and the server-busy back-off pass quickly
    dialogs->first_day = 8;
    dialogs->last_day = 8;
    for (const Case& c : cases) {
        for (int hour = 0; hour < 24; ++hour) {
            server.script("EURUSD", loopback_hour_path(8, hour), {c.answer});
        }
        ASSERT_TRUE(download_again(QStringLiteral("EURUSD"), c.base)) << c.name;
        const std::string boxes = notifier->all().toStdString();
        EXPECT_NE(boxes.find("Download Failed: "), std::string::npos) << c.name << "\n" << boxes;
        EXPECT_NE(boxes.find(c.cause), std::string::npos) << c.name << "\n" << boxes;
        EXPECT_EQ(boxes.find("Partially Completed"), std::string::npos) << c.name << "\n" << boxes;
        EXPECT_EQ(boxes.find("was preserved"), std::string::npos) << c.name << "\n" << boxes;
        const auto after = tick_datasets();
        ASSERT_EQ(after.count("EURUSD"), 1U) << c.name;
        EXPECT_EQ(after.at("EURUSD").start_date, "2024-01-02") << c.name;
        EXPECT_EQ(after.at("EURUSD").end_date, "2024-01-03") << c.name;
    }
    EXPECT_TRUE(impostor.requests().empty());
}

// A datafeed that stops answering, or only trickles, part-way through a day:
// the download ends soon with that cause, keeps the hours it fetched, and the
// next download fetches only the rest. A server that trickled did answer, so
// the box says what it never did.
TEST_F(DukascopyLoopbackDownload, AHungOrTricklingServerEndsTheDownloadSoonAndKeepsWhatArrived) {
    struct Case {
        const char* symbol;
        std::uint32_t base_bid;
        testing::ScriptedAnswer stuck;
        const char* cause;
        const char* stop;
        const char* untrue;
    };
    const Case cases[] = {
        {"EURUSD", 108500, testing::ScriptedAnswer::hanging(), "Dukascopy is not answering",
         "no request was answered for 60 s", "arrived whole"},
        {"GBPUSD", 127100, testing::ScriptedAnswer::trickling(loopback_hour_body(127110U), 100), "Dukascopy is too slow",
         "no hour file arrived whole for 60 s", "no request was answered"},
    };
    feed_clock_speed = 20.0;   // a minute without an answer passes in 3 s
    feed_timeout_seconds = 1.0;  // each request gives up after a second under the minimum rate
    dialogs->first_day = 8;
    dialogs->last_day = 8;
    for (const Case& c : cases) {
        for (int hour = 0; hour < 24; ++hour) {
            server.script(c.symbol, loopback_hour_path(8, hour),
                          {hour < 10 ? testing::ScriptedAnswer{200, loopback_hour_body(c.base_bid)} : c.stuck});
        }
        notifier->clear();
        const auto started = std::chrono::steady_clock::now();
        download(QString::fromLatin1(c.symbol));
        ASSERT_TRUE(wait_until_idle()) << c.symbol;
        const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        EXPECT_LT(seconds, 30.0) << c.symbol;
        std::string boxes = notifier->all().toStdString();
        EXPECT_NE(boxes.find("Download Partially Completed: " + std::string(c.symbol) +
                             " partially completed: 10 / 24 expected trading-hour files acquired."),
                  std::string::npos)
            << c.symbol << "\n" << boxes;
        EXPECT_NE(boxes.find(c.cause), std::string::npos) << c.symbol << "\n" << boxes;
        EXPECT_NE(boxes.find(c.stop), std::string::npos) << c.symbol << "\n" << boxes;
        EXPECT_EQ(boxes.find(c.untrue), std::string::npos) << c.symbol << "\n" << boxes;
        EXPECT_NE(boxes.find("Retry fetches the rest"), std::string::npos) << c.symbol << "\n" << boxes;
        ASSERT_EQ(tick_datasets().count(c.symbol), 1U) << boxes;
        {
            storage::OVTBinaryReader reader(tick_datasets().at(c.symbol).path);
            reader.open();
            EXPECT_EQ(reader.metadata()["total_tick_count"], 10 * 180) << c.symbol;
        }

        // The server answers again: the next download asks only for the hours still missing.
        for (int hour = 10; hour < 24; ++hour) {
            server.script(c.symbol, loopback_hour_path(8, hour), {{200, loopback_hour_body(c.base_bid)}});
        }
        const std::size_t asked_before = requests_for(c.symbol);
        ASSERT_TRUE(download_again(QString::fromLatin1(c.symbol))) << c.symbol;
        boxes = notifier->all().toStdString();
        EXPECT_EQ(boxes.find("Download Failed"), std::string::npos) << boxes;
        EXPECT_EQ(boxes.find("Partially"), std::string::npos) << boxes;
        EXPECT_EQ(requests_for(c.symbol) - asked_before, 14U) << c.symbol;
        storage::OVTBinaryReader reader(tick_datasets().at(c.symbol).path);
        reader.open();
        EXPECT_EQ(reader.metadata()["total_tick_count"], 24 * 180) << c.symbol;
    }
}

// The warnings the window shows about a download are in the process log file
// too, as the boxes read: a partial download and a failed one.
TEST_F(DukascopyLoopbackDownload, ThePartialAndFailedDownloadBoxesAreInTheLogFile) {
    const fs::path log_path = workspace / "Logs" / "tavrello.log";
    const core::LogFile log(log_path);
    feed_clock_speed = 20.0;  // the retry pauses pass quickly
    serve_days("EURUSD", 108500, 2, 2);
    server.script("EURUSD", loopback_hour_path(2, 10), {{503, "busy"}});
    for (int hour = 0; hour < 24; ++hour) {
        server.script("EURUSD", loopback_hour_path(9, hour), {{500, "oops"}});
    }
    dialogs->last_day = 2;
    download(QStringLiteral("EURUSD"));
    ASSERT_TRUE(wait_until_idle());
    dialogs->first_day = 9;
    dialogs->last_day = 9;
    const std::string partial = notifier->all().toStdString();
    ASSERT_TRUE(download_again(QStringLiteral("EURUSD")));

    std::ifstream in(log_path);
    const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string boxes = partial + "\n" + notifier->all().toStdString();
    for (const char* line :
         {":ovt.historical_data_manager.messages:Download Partially Completed: EURUSD partially completed: 23 / 24 "
          "expected trading-hour files acquired. 1 trading-hour file could not be retrieved. Dukascopy answered HTTP "
          "503",
          ":ovt.historical_data_manager.messages:Download Failed: "}) {
        EXPECT_NE(written.find(line), std::string::npos) << line << "\n" << written << "\n" << boxes;
    }
    EXPECT_NE(written.find("Dukascopy answered HTTP 500"), std::string::npos) << written;
}

TEST(DukascopyDownloadSettings, TheDefaultRoadNeedsNoSettingAndTheEnvironmentWins) {
    storage::testing::TempFolder folder;
    using dukascopy::DukascopyBackend;
    const auto env = [](std::map<std::string, std::string> values) {
        return [values](const std::string& name) -> std::optional<std::string> {
            const auto it = values.find(name);
            return it == values.end() ? std::nullopt : std::optional<std::string>(it->second);
        };
    };
    struct Case {
        const char* name;
        std::map<std::string, std::string> variables;
        dukascopy::DukascopyDownloadSettings stored;
        DukascopyBackend backend;
        const char* address;
    };
    const Case cases[] = {
        {"fresh install", {}, {}, DukascopyBackend::AUTO, ""},
        {"address only", {}, {std::nullopt, "https://rezir.example"}, DukascopyBackend::REZIR, "https://rezir.example"},
        {"chosen legacy", {}, {DukascopyBackend::LEGACY, "https://rezir.example"}, DukascopyBackend::LEGACY,
         "https://rezir.example"},
        {"variable wins", {{"OVT_DUKASCOPY_BACKEND", "legacy"}, {"OVT_REZIR_SERVER_URL", "https://other"}},
         {DukascopyBackend::REZIR, "https://rezir.example"}, DukascopyBackend::LEGACY, "https://other"},
        {"blank variable ignored", {{"OVT_DUKASCOPY_BACKEND", "  "}}, {}, DukascopyBackend::AUTO, ""},
    };
    for (const auto& c : cases) {
        dukascopy::save_dukascopy_download_settings(folder.path(), c.stored);
        const auto loaded = dukascopy::load_dukascopy_download_settings(folder.path());
        EXPECT_EQ(loaded, c.stored) << c.name;
        EXPECT_EQ(dukascopy::effective_dukascopy_backend(env(c.variables), loaded), c.backend) << c.name;
        EXPECT_EQ(dukascopy::effective_rezir_address(env(c.variables), loaded), c.address) << c.name;
    }
    EXPECT_THROW(dukascopy::save_dukascopy_download_settings(folder.path(), {std::nullopt, "http://plain"}),
                 core::ValueError);
    {
        std::ofstream broken(folder.path() / dukascopy::DUKASCOPY_DOWNLOAD_SETTINGS_FILE);
        broken << "{not json";
    }
    EXPECT_EQ(dukascopy::load_dukascopy_download_settings(folder.path()), dukascopy::DukascopyDownloadSettings{});
}

TEST_F(DukascopyLoopbackDownload, TheProviderManagerKeepsTheDownloadSettingsInTheConfigFolder) {
    ASSERT_NE(window->download_backend_combo, nullptr);
    EXPECT_EQ(window->download_backend_combo->currentText(), "AUTO");
    window->download_backend_combo->setCurrentText(QStringLiteral("REZIR"));
    window->rezir_address_edit->setText(QStringLiteral("http://plain.example"));
    window->save_download_settings_button->click();
    EXPECT_EQ(window->download_settings_status->text().toStdString(),
              std::string(dukascopy::REZIR_ADDRESS_NOT_HTTPS_MESSAGE));
    window->rezir_address_edit->setText(QStringLiteral(" https://rezir.example "));
    window->save_download_settings_button->click();
    const auto stored = dukascopy::load_dukascopy_download_settings(repository.user_data_manager().get_config_directory());
    EXPECT_EQ(stored.backend, dukascopy::DukascopyBackend::REZIR);
    EXPECT_EQ(stored.rezir_address, "https://rezir.example");
}

}  // namespace
}  // namespace tav::providers::ui
