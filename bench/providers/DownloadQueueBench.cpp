// bench/providers/DownloadQueueBench.cpp
//
// The manager window's Downloads tab under load: four downloads started from
// the window run at once through the window's one shared rate limiter, each
// provider reporting 50 progress mappings a second for one second, while the
// GUI thread shows them in the queue's rows. A 1 ms heartbeat timer on the
// GUI thread measures how long the event loop was kept from it:
// - "max_event_ms": the longest stall while the four downloads run; the aim
//   is under 16 ms;
// - "max_finish_ms": the longest stall over the whole run, the outcome
//   handlers with their library refresh included;
// - "mappings_per_s": the mappings the four providers reported per second
//   together (200 when each keeps its pace).
// Run with QT_QPA_PLATFORM=offscreen where there is no display.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDate>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPushButton>
#include <QSettings>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "providers/historical_data_manager/HistoricalDataManager.hpp"
#include "providers/provider_credential_lifecycle/ProviderCredentialLifecycleStore.hpp"
#include "providers/ui/DownloadConfigurationDialog.hpp"
#include "providers/ui/ManagerPrompts.hpp"
#include "providers/ui/MarketDataManagerDialog.hpp"
#include "providers/ui/ScriptedForexProvider.hpp"
#include "storage/DataRepository.hpp"
#include "storage/StorageSettings.hpp"
#include "storage/TempFolder.hpp"
#include "storage/UserDataManager.hpp"
#include "ui/SettingsBackend.hpp"
#include "../support/BenchApplication.hpp"

namespace {

namespace fs = std::filesystem;
using namespace tav::providers;
namespace pui = tav::providers::ui;
namespace storage = tav::storage;
using namespace std::chrono_literals;

constexpr int DOWNLOADS = 4;
constexpr int MAPPINGS_PER_DOWNLOAD = 50;
constexpr auto MAPPING_INTERVAL = 20ms;  // 50 a second

class SilentSettings final : public tav::ui::SettingsBackend {
public:
    [[nodiscard]] QVariant value(const QString&) const override { return {}; }
    void set_value(const QString&, const QVariant&) override {}
    void clear() override {}
    void sync() override {}
};

class SilentNotifier final : public pui::Notifier {
public:
    void information(QWidget*, const QString&, const QString&) override { ++boxes; }
    void warning(QWidget*, const QString&, const QString&) override { ++boxes; }
    void critical(QWidget*, const QString&, const QString&) override { ++boxes; }
    bool question_yes_no(QWidget*, const QString&, const QString&) override { return false; }
    int boxes = 0;
};

class DayDialogs final : public pui::DialogDriver {
public:
    std::optional<QString> text_input(QWidget*, const QString&, const QString&) override { return std::nullopt; }
    int run_dialog(QDialog& dialog) override {
        auto* configuration = qobject_cast<pui::DownloadConfigurationDialog*>(&dialog);
        if (configuration == nullptr) return QDialog::Rejected;
        configuration->start_date_edit->setDate(QDate(2024, 1, 2));
        configuration->end_date_edit->setDate(QDate(2024, 1, 2));
        configuration->download_button->click();
        return configuration->result();
    }
};

storage::StorageSettings settings_on(const fs::path& root) {
    fs::create_directories(root);
    return storage::StorageSettings(
        storage::UserDataManager(storage::ApplicationLayout::from_project_root(root), std::nullopt,
                                 [](const std::string&) { return std::optional<std::string>{}; }));
}

void BM_FourParallelDownloadsKeepTheGuiResponsive(benchmark::State& state) {
    if (QCoreApplication::instance() == nullptr) {
        (void)tav::bench::application();
    }
    storage::testing::TempFolder temp;
    storage::DataRepository repository{settings_on(temp.path() / "app")};
    const QStringList symbols{"EURUSD", "GBPUSD", "USDJPY", "AUDUSD"};
    for (const QString& symbol : symbols) {
        (void)repository.add_symbol(symbol.toStdString());
    }
    auto provider = std::make_shared<testing::ScriptedForexProvider>();
    std::atomic<int> mappings{0};
    provider->step = [&mappings](const HistoricalDataPlan& plan, const ProviderProgressCallback& progress,
                                 const ProviderCancellationToken& token) {
        for (int i = 0; i < MAPPINGS_PER_DOWNLOAD && !token.is_cancelled(); ++i) {
            progress(ProviderProgressEvent{.provider_id = "feed",
                                           .message = "Downloading window",
                                           .current = i + 1,
                                           .total = MAPPINGS_PER_DOWNLOAD,
                                           .percent = 100.0 * (i + 1) / MAPPINGS_PER_DOWNLOAD});
            ++mappings;
            std::this_thread::sleep_for(MAPPING_INTERVAL);
        }
        return testing::forex_candles(plan);
    };
    QSettings geometry(QString::fromStdString((temp.path() / "geometry.ini").string()), QSettings::IniFormat);
    auto notifier = std::make_shared<SilentNotifier>();
    pui::ManagerWindowServices services;
    services.notifier = notifier;
    services.dialogs = std::make_shared<DayDialogs>();
    services.ui_settings = std::make_shared<SilentSettings>();
    services.geometry_settings = &geometry;
    services.manager_factory = [provider](storage::DataRepository& repo) {
        auto registry = std::make_shared<ProviderRegistry>();
        registry->register_provider(provider);
        HistoricalDataManager::Collaborators parts;
        parts.provider_registry = registry;
        parts.repository = &repo;
        return std::make_unique<HistoricalDataManager>(std::move(parts));
    };
    pui::MarketDataManagerDialog window(&repository, nullptr, [] { return QStringLiteral("UTC"); },
                                       std::make_shared<ProviderCredentialLifecycleStore>(temp.path() / "cred.dpapi"),
                                       QStringLiteral("USD"), std::move(services));

    double running_stall = 0.0;
    double whole_stall = 0.0;
    double seconds = 0.0;
    int shown = 0;
    for (auto _ : state) {
        mappings = 0;
        QElapsedTimer clock;
        clock.start();
        for (const QString& symbol : symbols) {
            window.download_symbol(symbol);
        }
        QEventLoop loop;
        QTimer heartbeat;
        heartbeat.setTimerType(Qt::PreciseTimer);
        heartbeat.setInterval(1);
        QElapsedTimer since;
        since.start();
        QObject::connect(&heartbeat, &QTimer::timeout, [&] {
            const double gap = static_cast<double>(since.nsecsElapsed()) / 1e6 - 1.0;
            since.restart();
            whole_stall = std::max(whole_stall, gap);
            if (window.download_queue().active().size() == DOWNLOADS) {
                running_stall = std::max(running_stall, gap);
            }
            if (window.download_queue().empty() && !window.has_running_work()) {
                loop.quit();
            }
        });
        heartbeat.start();
        loop.exec();
        seconds += static_cast<double>(clock.nsecsElapsed()) / 1e9;
        shown += mappings.load();
    }
    state.counters["max_event_ms"] = running_stall;
    state.counters["max_finish_ms"] = whole_stall;
    state.counters["mappings_per_s"] = seconds > 0 ? shown / seconds : 0.0;
    state.counters["boxes"] = notifier->boxes;
}
BENCHMARK(BM_FourParallelDownloadsKeepTheGuiResponsive)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
