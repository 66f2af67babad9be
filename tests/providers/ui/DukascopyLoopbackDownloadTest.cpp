// The real Dukascopy road from the Historical Data Manager window: the
// registered provider, a fresh data source manager per download and the hourly
// downloader fetch LZMA hour files (months counted from 00) from a loopback
// HTTPS copy of the datafeed whose certificate the test makes and hands over
// as the only trusted authority. No backend and no Rezir address are set, as
// on a fresh install; only the datafeed's base address points at the copy.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>

#include <fmt/format.h>

#include "providers/data_source_manager/DukascopyBackend.hpp"
#include "providers/data_source_manager/DukascopyDownloadSettings.hpp"
#include "providers/dukascopy_provider/DukascopyHistoricalDataProvider.hpp"
#include "providers/dukascopy_provider/DukascopyWindowManager.hpp"
#include "providers/historical_data_manager/HistoricalDataManager.hpp"
#include "providers/provider_credential_lifecycle/ProviderCredentialLifecycleStore.hpp"
#include "providers/support/Bi5Encoder.hpp"
#include "providers/support/TlsTestServer.hpp"
#include "providers/ui/ActiveDownloadRow.hpp"
#include "providers/ui/DownloadConfigurationDialog.hpp"
#include "providers/ui/ManagerPrompts.hpp"
#include "providers/ui/MarketDataManagerDialog.hpp"
#include "core/Errors.hpp"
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
    bool question_yes_no(QWidget*, const QString& title, const QString& text) override {
        add(title, text);
        return true;
    }
    QString choose_action(QWidget*, const ActionMessage& message) override {
        add(message.title, message.text);
        return {};
    }
    void add(const QString& title, const QString& text) {
        std::lock_guard lock(mutex);
        boxes << title + ": " + text;
    }
    [[nodiscard]] QString all() {
        std::lock_guard lock(mutex);
        return boxes.join('\n');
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
        configuration->dataset_type_combo->setCurrentText(QStringLiteral("Tick Data"));
        configuration->timeframe_combo->setCurrentText(QStringLiteral("tick"));
        offered_resolution = configuration->timeframe_combo->currentText();
        configuration->start_date_edit->setDate(QDate(2024, 1, first_day));
        configuration->end_date_edit->setDate(QDate(2024, 1, last_day));
        configuration->download_button->click();
        return configuration->result();
    }
    int first_day = 2;
    int last_day = 3;
    QString offered_resolution;
};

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
        services.manager_factory = [this](storage::DataRepository& repo) {
            auto registry = std::make_shared<ProviderRegistry>();
            dukascopy::DataSourceManagerOptions base;
            base.user_data = repo.user_data_manager();
            base.environment = no_variables;
            dukascopy::DukascopyDownloaderSettings feed;
            feed.base_url = server.base_url() + "/datafeed";
            feed.ca_file = server.ca_file();
            feed.timeout_seconds = 5.0;
            feed.environment = no_variables;
            feed.print = [](std::string_view) {};
            base.legacy_settings = feed;
            dukascopy::DukascopyProviderOptions options;
            options.data_folder = repo.storage_path();
            options.user_data = repo.user_data_manager();
            options.manager_factory = dukascopy::data_source_window_manager_factory(base);
            options.catalog_fetcher = [] { return std::vector<std::string>{"EURUSD", "GBPUSD"}; };
            provider = dukascopy::register_dukascopy_provider(*registry, std::move(options));
            HistoricalDataManager::Collaborators parts;
            parts.provider_registry = registry;
            parts.repository = &repo;
            return std::make_unique<HistoricalDataManager>(std::move(parts));
        };
        window = std::make_unique<MarketDataManagerDialog>(&repository, nullptr, [] { return QStringLiteral("UTC"); },
                                                           store, QStringLiteral("USD"), std::move(services));
    }
    ~DukascopyLoopbackDownload() override {
        EXPECT_TRUE(wait_until([this] { return !window->has_running_work(); }, 20000));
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
    void download(const QString& symbol) {
        (void)repository.add_symbol(symbol.toStdString());
        window->refresh_symbols(symbol);
        ASSERT_TRUE(window->download_button->isEnabled());
        window->download_button->click();
    }
    bool wait_until_idle(int timeout_ms = 60000) {
        return wait_until([this] { return !window->has_running_work() && window->download_queue().empty(); },
                          timeout_ms);
    }
    //! The library's tick datasets by symbol.
    std::map<std::string, storage::MarketDatasetInfo> tick_datasets() {
        std::map<std::string, storage::MarketDatasetInfo> out;
        for (const auto& dataset : repository.downloaded_datasets()) {
            if (dataset.dataset_type == "tick") out[dataset.symbol] = dataset;
        }
        return out;
    }

    static std::optional<std::string> no_variables(const std::string&) { return std::nullopt; }

    testing::DatafeedTestServer server;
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

TEST_F(DukascopyLoopbackDownload, ThreadsTwoSymbolsDownloadAtOnceEachWithItsOwnManager) {
    serve_days("EURUSD", 108500, 2, 3);
    serve_days("GBPUSD", 127100, 2, 3);
    download(QStringLiteral("EURUSD"));
    download(QStringLiteral("GBPUSD"));
    ASSERT_TRUE(wait_until_idle(120000));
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

TEST_F(DukascopyLoopbackDownload, CancelMidDownloadLeavesNoHalfWrittenFileAndACancelledRow) {
    // Every hour answers slowly, so the download is still fetching when Cancel comes.
    for (int day = 2; day <= 3; ++day) {
        for (int hour = 0; hour < 24; ++hour) {
            server.script("EURUSD", loopback_hour_path(day, hour), {{200, loopback_hour_body(108500), 400, false}});
        }
    }
    download(QStringLiteral("EURUSD"));
    ASSERT_TRUE(wait_until([&] { return server.requests().size() >= 4U; }, 20000));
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
