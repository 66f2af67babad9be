// bench/providers/ManagerWindowBench.cpp
//
// The Historical Data Manager window's hot paths:
// - the freshness signature over 2,000 library files (aim < 50 ms), beside a
//   bare directory walk taking each file's size and modification time, the
//   floor any signature has to pay;
// - the library refresh with 1,000 datasets (aim < 300 ms);
// - re-filtering 1,000 browser rows for one keystroke (aim < 20 ms);
// - rebuilding the Provider Manager table with 25 providers, each row asking
//   the credential store and the provider's instrument-master status
//   (aim < 10 ms).
// Run with QT_QPA_PLATFORM=offscreen where there is no display.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLineEdit>
#include <QSettings>
#include <QTableWidget>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "providers/historical_data_manager/HistoricalDataManager.hpp"
#include "providers/market_data_library/RepositoryFreshnessSignature.hpp"
#include "providers/provider_sdk/StubProvider.hpp"
#include "providers/provider_credential_lifecycle/ProviderCredentialLifecycleStore.hpp"
#include "providers/ui/ManagerPrompts.hpp"
#include "providers/ui/MarketDataManagerDialog.hpp"
#include "storage/DataRepository.hpp"
#include "storage/StorageSettings.hpp"
#include "storage/TempFolder.hpp"
#include "storage/UserDataManager.hpp"
#include "ui/SettingsBackend.hpp"

namespace {

namespace fs = std::filesystem;
using tav::storage::DataRepository;

QApplication& application() {
    static int argc = 1;
    static char name[] = "tav_providers_bench";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    return app;
}

tav::storage::StorageSettings settings_on(const fs::path& root) {
    fs::create_directories(root);
    return tav::storage::StorageSettings(
        tav::storage::UserDataManager(tav::storage::ApplicationLayout::from_project_root(root), std::nullopt,
                                      [](const std::string&) { return std::optional<std::string>{}; }));
}

//! A workspace with `count` small candle files of distinct symbols.
struct Library {
    explicit Library(int count) {
        for (int i = 0; i < count; ++i) {
            const std::string symbol = "SYM" + std::to_string(1000 + i);
            std::ofstream(repository.candle_folder() / (symbol + "_2024-01-02_2024-01-02_M1.csv"))
                << "time,open,high,low,close,volume\r\n2024-01-02 00:00:00,1.1,1.2,1.0,1.15,5\r\n";
        }
    }
    tav::storage::testing::TempFolder temp;
    DataRepository repository{settings_on(temp.path() / "app")};
};

void BM_FreshnessSignature2000Files(benchmark::State& state) {
    Library library(2000);
    for (auto _ : state) {
        benchmark::DoNotOptimize(tav::providers::repository_freshness_signature(library.repository));
    }
}
BENCHMARK(BM_FreshnessSignature2000Files)->Unit(benchmark::kMillisecond);

void BM_BareWalkWithSizeAndTime2000Files(benchmark::State& state) {
    Library library(2000);
    for (auto _ : state) {
        // Unsigned: the file clock's counts are large negative numbers, and their sum wraps.
        std::uint64_t sum = 0;
        for (const fs::path& folder : {library.repository.candle_folder(), library.repository.tick_folder()}) {
            for (const auto& entry : fs::directory_iterator(folder)) {
                sum += static_cast<std::uint64_t>(entry.file_size()) +
                       static_cast<std::uint64_t>(entry.last_write_time().time_since_epoch().count());
            }
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_BareWalkWithSizeAndTime2000Files)->Unit(benchmark::kMillisecond);

class Silent final : public tav::providers::ui::Notifier {
public:
    void information(QWidget*, const QString&, const QString&) override {}
    void warning(QWidget*, const QString&, const QString&) override {}
    void critical(QWidget*, const QString&, const QString&) override {}
    bool question_yes_no(QWidget*, const QString&, const QString&) override { return false; }
};

class MemorySettings final : public tav::ui::SettingsBackend {
public:
    [[nodiscard]] QVariant value(const QString& key) const override { return values.value(key); }
    void set_value(const QString& key, const QVariant& value) override { values[key] = value; }
    void clear() override { values.clear(); }
    void sync() override {}
    QMap<QString, QVariant> values;
};

struct Window {
    explicit Window(Library& library, tav::providers::ui::ManagerFactory manager_factory = {})
        : geometry(QString::fromStdString((library.temp.path() / "geometry.ini").string()), QSettings::IniFormat) {
        tav::providers::ui::ManagerWindowServices services;
        services.manager_factory = std::move(manager_factory);
        services.notifier = std::make_shared<Silent>();
        services.ui_settings = std::make_shared<MemorySettings>();
        services.geometry_settings = &geometry;
        auto store = std::make_shared<tav::providers::ProviderCredentialLifecycleStore>(library.temp.path() /
                                                                                        "credentials.dpapi");
        dialog = std::make_unique<tav::providers::ui::MarketDataManagerDialog>(
            &library.repository, nullptr, [] { return QStringLiteral("UTC"); }, store, QStringLiteral("USD"),
            std::move(services));
    }
    QSettings geometry;
    std::unique_ptr<tav::providers::ui::MarketDataManagerDialog> dialog;
};

void BM_RefreshSymbols1000Datasets(benchmark::State& state) {
    application();
    Library library(1000);
    Window window(library);  // the first refresh writes the metadata files
    for (auto _ : state) {
        window.dialog->refresh_symbols();
    }
}
BENCHMARK(BM_RefreshSymbols1000Datasets)->Unit(benchmark::kMillisecond);

void BM_RefilterPerKeystroke1000Rows(benchmark::State& state) {
    application();
    Library library(1000);
    Window window(library);
    const QStringList typed{QStringLiteral("s"), QStringLiteral("sy"), QStringLiteral("sym1"), QStringLiteral("")};
    int next = 0;
    for (auto _ : state) {
        window.dialog->search_edit->setText(typed[next++ % typed.size()]);
    }
}
BENCHMARK(BM_RefilterPerKeystroke1000Rows)->Unit(benchmark::kMillisecond);

//! A manager with `count` registered providers, every third one a broker that needs a login.
tav::providers::ui::ManagerFactory providers_manager(int count) {
    return [count](DataRepository& repository) {
        auto registry = std::make_shared<tav::providers::ProviderRegistry>();
        for (int i = 0; i < count; ++i) {
            auto descriptor = tav::providers::fakes::make_descriptor("provider_" + std::to_string(i),
                                                                     "Provider " + std::to_string(i));
            descriptor.authentication_type = i % 3 == 0 ? tav::providers::AuthenticationType::API_KEY_SECRET
                                                        : tav::providers::AuthenticationType::PUBLIC;
            descriptor.supported_markets = {tav::core::MarketId::FOREX, tav::core::MarketId::NSE};
            (void)registry->register_provider(std::make_shared<tav::providers::fakes::StubProvider>(descriptor));
        }
        tav::providers::HistoricalDataManager::Collaborators parts;
        parts.provider_registry = registry;
        parts.repository = &repository;
        return std::make_unique<tav::providers::HistoricalDataManager>(std::move(parts));
    };
}

void BM_ProviderTableRebuild(benchmark::State& state) {
    application();
    Library library(0);
    Window window(library, providers_manager(static_cast<int>(state.range(0))));
    for (auto _ : state) {
        window.dialog->update_provider_table();
    }
    state.counters["providers"] = window.dialog->provider_table->rowCount();
}
BENCHMARK(BM_ProviderTableRebuild)->Arg(25)->Unit(benchmark::kMillisecond);

}  // namespace
