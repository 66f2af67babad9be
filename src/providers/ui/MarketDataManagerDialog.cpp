// providers/ui/MarketDataManagerDialog.cpp
//
// The window's frame: construction, header, tabs, re-entry, close handling,
// storage readiness and the shared text and layout helpers. The Dataset
// Browser lives in DatasetBrowserPage.cpp.
#include "providers/ui/MarketDataManagerDialog.hpp"

#include <QApplication>
#include <algorithm>
#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QTabWidget>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include "core/Log.hpp"
#include "providers/historical_data_manager/DefaultHistoricalDataManager.hpp"
#include "providers/historical_data_manager/HistoricalDataManager.hpp"
#include "providers/market_data_library/ManagerWindowText.hpp"
#include "providers/provider_credential_lifecycle/ProviderCredentialLifecycleStore.hpp"
#include "providers/provider_runtime/ProviderCredential.hpp"
#include "providers/provider_runtime/ProviderRateLimitManager.hpp"
#include "providers/ui/ApplicationWorkerRegistry.hpp"
#include "providers/ui/ManagerPrompts.hpp"
#include "providers/yahoo_finance_provider/YahooFinanceProvider.hpp"
#include "storage/DataRepository.hpp"
#include "ui/SettingsBackend.hpp"
#include "ui/guarded.hpp"
#include "ui/qt_text.hpp"

namespace tav::providers::ui {
namespace {

auto market_data_manager_dialog_logger() { return core::get_logger("ovt.historical_data_manager"); }

using tav::ui::qs;

using tav::ui::utf8;

//! The process's credential store closes when the application quits; the
//! first window connects that once.
void close_credential_store_at_quit(const std::shared_ptr<ProviderCredentialLifecycleStore>& store) {
    static bool connected = false;
    if (connected || store == nullptr || QCoreApplication::instance() == nullptr) {
        return;
    }
    connected = true;
    std::weak_ptr<ProviderCredentialLifecycleStore> weak = store;
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, QCoreApplication::instance(),
                     tav::ui::guarded("Closing the provider credential store", [weak] {
                         if (auto held = weak.lock()) {
                             held->close();
                         }
                     }));
}

}  // namespace

std::unique_ptr<HistoricalDataManager> make_window_manager(storage::DataRepository& repository) {
    auto manager = create_default_historical_data_manager(&repository);
    tav::ui::run_guarded("Registering the Yahoo Finance provider",
                         [&] { (void)yahoo::register_yahoo_finance_provider(manager->provider_registry()); });
    return manager;
}

MarketDataManagerDialog::MarketDataManagerDialog(storage::DataRepository* repository, QWidget* parent,
                                                 ReplayTimezoneProvider replay_timezone_provider,
                                                 std::shared_ptr<ProviderCredentialLifecycleStore> credential_store,
                                                 const QString& account_currency, ManagerWindowServices services)
    : QDialog(parent), services_(std::move(services)) {
    if (repository == nullptr) {
        owned_repository_ = std::make_unique<storage::DataRepository>();
        repository = owned_repository_.get();
    }
    repository_ = repository;
    set_replay_timezone_provider(std::move(replay_timezone_provider));
    set_repair_account_currency(account_currency);
    if (!services_.notifier) services_.notifier = std::make_shared<QtNotifier>();
    // Every warning and error the window shows is in the process log as well.
    services_.notifier = logging_notifier(std::move(services_.notifier));
    if (!services_.dialogs) services_.dialogs = std::make_shared<QtDialogDriver>();
    if (!services_.manager_factory) services_.manager_factory = make_window_manager;
    manager_ = services_.manager_factory(*repository_);
    credential_store_ = std::move(credential_store);
    if (!credential_store_) {
        tav::ui::run_guarded("Opening the provider credential store", [&] {
            credential_store_ = application_credential_store(repository_->user_data_manager().get_config_directory());
        });
    }
    close_credential_store_at_quit(credential_store_);
    credential_resolver_ = std::make_shared<ProviderCredentialResolver>(credential_store_);
    provider_rate_limiter_ = std::make_shared<ProviderRateLimitManager>();
    ui_settings_ = services_.ui_settings;
    if (!ui_settings_) {
        ui_settings_ = std::make_shared<tav::ui::QSettingsBackend>(QStringLiteral("Orvanta Simulator"),
                                                                   QStringLiteral("HistoricalDataManager"));
    }

    setWindowTitle(QStringLiteral("Historical Data Manager"));
    setModal(true);
    setSizeGripEnabled(true);
    setObjectName(QStringLiteral("HistoricalDataManager"));
    setAccessibleName(QStringLiteral("Historical Data Manager"));

    close_retry_timer_ = new QTimer(this);
    close_retry_timer_->setSingleShot(true);
    close_retry_timer_->setInterval(CLOSE_RETRY_MS);
    connect(close_retry_timer_, &QTimer::timeout, this,
            tav::ui::guarded("Historical Data Manager close retry", [this] { close(); }));

    build_ui();

    tav::ui::WorkspaceProfile profile;
    profile.key = QStringLiteral("historical_data_manager");
    profile.minimum_size = QSize(1024, 600);
    adaptive_workspace_ = new tav::ui::AdaptiveWorkspaceController(*this, profile, services_.geometry_settings);
    adaptive_workspace_->restore();

    refresh_symbols();
}

MarketDataManagerDialog::~MarketDataManagerDialog() = default;

// --- User interface ----------------------------------------------------------------------

void MarketDataManagerDialog::build_ui() {
    auto* root = new QVBoxLayout(this);
    root->setSizeConstraint(QLayout::SetNoConstraint);
    root->setContentsMargins(20, 18, 20, 18);
    root->setSpacing(14);
    root->addWidget(build_header());

    tabs = new QTabWidget;
    tabs->setObjectName(QStringLiteral("DataManagerTabs"));
    tabs->addTab(build_dataset_browser(), QStringLiteral("Dataset Browser"));
    // One line per tab, in tab-index order.
    tabs->addTab(build_provider_manager_page(), QStringLiteral("Provider Manager"));
    tabs->addTab(build_queue_tab(), QStringLiteral("Downloads"));
    tabs->addTab(build_import_history_tab(), QStringLiteral("Imports"));
    tabs->addTab(build_verification_tab(), QStringLiteral("Verification"));
    tabs->addTab(build_repair_tab(), QStringLiteral("Repair"));
    tabs->addTab(build_execution_history_tab(), QStringLiteral("Execution History"));
    tabs->addTab(build_statistics_tab(), QStringLiteral("Statistics"));
    tabs->addTab(build_diagnostics_tab(), QStringLiteral("Diagnostics"));
    connect(tabs, &QTabWidget::currentChanged, this,
            tav::ui::guarded("Historical Data Manager tab change", [this](int index) { on_tab_changed(index); }));
    root->addWidget(tabs, 1);
}

QWidget* MarketDataManagerDialog::build_header() {
    auto* header = new QFrame;
    header->setObjectName(QStringLiteral("DataManagerHeader"));
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(18, 12, 18, 12);
    row->setSpacing(14);

    auto* titles = new QVBoxLayout;
    auto* title = new QLabel(QStringLiteral("Historical Data Manager"));
    title->setObjectName(QStringLiteral("LibraryTitle"));
    auto* subtitle =
        new QLabel(QStringLiteral("Download, import, verify and manage market data for all supported markets."));
    subtitle->setObjectName(QStringLiteral("LibraryMuted"));
    subtitle->setWordWrap(true);
    titles->addWidget(title);
    titles->addWidget(subtitle);
    row->addLayout(titles, 1);

    header_cards = {stat_card(QStringLiteral("Total Datasets"), QStringLiteral("0"), QStringLiteral("Downloaded")),
                    stat_card(QStringLiteral("Total Symbols"), QStringLiteral("0"), QStringLiteral("Managed")),
                    stat_card(QStringLiteral("Total Size"), QStringLiteral("0 B"), QStringLiteral("On Disk")),
                    stat_card(QStringLiteral("Last Updated"), QStringLiteral("Never"), QString())};
    for (const StatCard& card : header_cards) {
        row->addWidget(card.frame);
    }
    header_cards[2].frame->setVisible(false);
    header_cards[3].frame->setVisible(false);
    return header;
}

void MarketDataManagerDialog::apply_adaptive_breakpoint(const QString& breakpoint) {
    const bool wide = breakpoint == tav::ui::AdaptiveWorkspaceController::ULTRAWIDE;
    if (header_cards.size() == 4) {
        header_cards[2].frame->setVisible(wide);
        header_cards[3].frame->setVisible(wide);
    }
}

void MarketDataManagerDialog::update_header_stats() {
    const HeaderStatistics stats =
        header_statistics(library_, manager_->dataset_statistics(), utf8(replay_timezone()));
    header_cards[0].value->setText(QString::number(stats.dataset_count));
    header_cards[1].value->setText(QString::number(stats.symbol_count));
    header_cards[2].value->setText(qs(stats.total_size));
    header_cards[3].value->setText(qs(stats.last_updated));
    header_cards[3].sub_label->setText(qs(stats.last_updated_caption));
    browser_title->setText(qs(stats.browser_title));
}

void MarketDataManagerDialog::on_tab_changed(int index) {
    if (index == 5) {
        refresh_repair_discovery();
    }
}

void MarketDataManagerDialog::refresh_light_pages() {
    update_provider_table();
    update_completed_downloads();
    update_queue_empty_states();
    update_import_history();
    update_verification_table();
    update_execution_history();
    update_diagnostics_panel();
}

// --- Re-entry ----------------------------------------------------------------------------

void MarketDataManagerDialog::set_replay_timezone_provider(ReplayTimezoneProvider provider) {
    replay_timezone_provider_ = provider ? std::move(provider) : [] { return QStringLiteral("UTC"); };
}

void MarketDataManagerDialog::set_repair_account_currency(const QString& currency) {
    const QString trimmed = currency.trimmed().toUpper();
    repair_account_currency_ = trimmed.isEmpty() ? QStringLiteral("USD") : trimmed;
}

QString MarketDataManagerDialog::replay_timezone() const {
    const QString zone = replay_timezone_provider_();
    return zone.isEmpty() ? QStringLiteral("UTC") : zone;
}

RepositoryFreshnessSignature MarketDataManagerDialog::repository_freshness_signature() const {
    return providers::repository_freshness_signature(*repository_);
}

bool MarketDataManagerDialog::prepare_for_reentry() {
    closing_for_shutdown_ = false;
    const bool changed = repository_freshness_signature() != repository_signature_;
    if (changed) {
        manager_->clear_verification_history();
        refresh_symbols();
    } else {
        refresh_light_pages();
    }
    const QSignalBlocker blocker(tabs);
    tabs->setCurrentIndex(0);
    return changed;
}

// --- Close handling -------------------------------------------------------------------------

void MarketDataManagerDialog::track_download(QObject* operation, QThread* thread,
                                             std::function<void()> request_cancel) {
    active_downloads_[operation] = std::move(request_cancel);
    if (thread != nullptr) {
        application_worker_registry().track(thread, active_downloads_[operation], "historical-download");
        download_threads_.emplace_back(thread);
        // A zero-argument slot: the queued call carries no private signal tag to bind.
        connect(thread, &QThread::finished, this, [this] {
            tav::ui::run_guarded("Historical Data Manager download thread finished", [this] {
                std::erase_if(download_threads_,
                              [](const QPointer<QThread>& held) { return !held || held->isFinished(); });
                retry_pending_close();
            });
        });
    }
}

void MarketDataManagerDialog::finish_download(QObject* operation) {
    active_downloads_.erase(operation);
    retry_pending_close();
}

void MarketDataManagerDialog::track_import(QObject* operation, std::function<void()> cancel) {
    active_imports_[operation] = std::move(cancel);
}

void MarketDataManagerDialog::finish_import(QObject* operation) {
    active_imports_.erase(operation);
}

void MarketDataManagerDialog::track_conversion_preparation(QObject* operation) {
    active_conversion_preparations_.insert(operation);
}

void MarketDataManagerDialog::finish_conversion_preparation(QObject* operation) {
    active_conversion_preparations_.erase(operation);
}

bool MarketDataManagerDialog::has_running_work() const {
    if (!active_downloads_.empty() || !active_imports_.empty() || !active_conversion_preparations_.empty()) {
        return true;
    }
    return std::any_of(download_threads_.begin(), download_threads_.end(),
                       [](const QPointer<QThread>& thread) { return thread && thread->isRunning(); });
}

void MarketDataManagerDialog::request_cancellation_of_running_work() {
    for (const auto& [operation, request_cancel] : active_downloads_) {
        (void)operation;
        if (request_cancel) {
            request_cancel();
        }
    }
    for (const auto& [operation, cancel] : active_imports_) {
        (void)operation;
        if (cancel) {
            cancel();
        }
    }
}

void MarketDataManagerDialog::retry_pending_close() {
    if (closing_for_shutdown_) {
        close_retry_timer_->stop();
        close();
    }
}

void MarketDataManagerDialog::closeEvent(QCloseEvent* event) {
    bool refused = false;
    tav::ui::run_guarded("Historical Data Manager close", [&] {
        if (!has_running_work()) {
            return;
        }
        refused = true;
        closing_for_shutdown_ = true;
        request_cancellation_of_running_work();
        close_retry_timer_->start();
    });
    if (refused) {
        event->ignore();
        return;
    }
    close_retry_timer_->stop();
    adaptive_workspace_->remember();
    QDialog::closeEvent(event);
}

// --- Storage -------------------------------------------------------------------------------

bool MarketDataManagerDialog::ensure_storage_ready_for_action() {
    const storage::StorageValidationResult status = repository_->reload_storage();
    apply_storage_status(status);
    if (status.valid) {
        return true;
    }
    show_storage_unavailable(qs(status.message));
    return false;
}

void MarketDataManagerDialog::show_storage_unavailable(const QString& detail) {
    if (!detail.isEmpty()) {
        market_data_manager_dialog_logger()->warn("Historical-data storage unavailable: {}", utf8(detail));
    }
    if (detail == qs(storage::WORKSPACE_DISK_FULL_MESSAGE)) {
        // Nothing is wrong with the folder: only the disk under it has no room.
        services_.notifier->warning(this, QStringLiteral("Storage Unavailable"),
                                    QStringLiteral("The disk that holds the workspace is full.\n\nFree some space on "
                                                   "it, then try again. Nothing in your library was changed."));
        return;
    }
    services_.notifier->warning(
        this, QStringLiteral("Storage Unavailable"),
        QStringLiteral("The configured market data folder is unavailable.\n\nPlease choose a new storage location."));
}

void MarketDataManagerDialog::apply_storage_status(const storage::StorageValidationResult& status) {
    register_symbol_button->setEnabled(status.valid);
    download_button->setEnabled(status.valid && !selected_symbol_.isEmpty());
}

// --- Texts and layout helpers ------------------------------------------------------------------

QString MarketDataManagerDialog::market_for_symbol(const QString& symbol) {
    return qs(providers::market_for_symbol(utf8(symbol)));
}

core::MarketId MarketDataManagerDialog::market_id_for_symbol(const QString& symbol) {
    return market_id_for_market_name(providers::market_for_symbol(utf8(symbol)));
}

core::ExchangeId MarketDataManagerDialog::exchange_id_for_symbol(const QString& symbol) {
    return exchange_id_for_market_name(providers::market_for_symbol(utf8(symbol)));
}

QString MarketDataManagerDialog::market_display_name(const QString& value) const {
    return qs(providers::market_display_name(utf8(value)));
}

QString MarketDataManagerDialog::status_text(const QString& status) { return qs(providers::status_text(utf8(status))); }

QString MarketDataManagerDialog::date_text(const QString& value, bool date_only) const {
    return qs(providers::date_text(utf8(value), utf8(replay_timezone()), date_only));
}

StatCard MarketDataManagerDialog::stat_card(const QString& caption, const QString& value, const QString& sub_label) {
    StatCard card;
    card.frame = new QFrame;
    card.frame->setObjectName(QStringLiteral("StartupStatCard"));
    card.frame->setMinimumWidth(150);
    auto* layout = new QVBoxLayout(card.frame);
    layout->setContentsMargins(14, 10, 14, 10);
    layout->setSpacing(3);
    auto* caption_label = new QLabel(caption);
    caption_label->setObjectName(QStringLiteral("StartupStatLabel"));
    card.value = new QLabel(value);
    card.value->setObjectName(QStringLiteral("StartupStatValue"));
    card.sub_label = new QLabel(sub_label);
    card.sub_label->setObjectName(QStringLiteral("StartupStatSubLabel"));
    layout->addWidget(caption_label);
    layout->addWidget(card.value);
    layout->addWidget(card.sub_label);
    return card;
}

QFrame* MarketDataManagerDialog::separator() {
    auto* line = new QFrame;
    line->setObjectName(QStringLiteral("DataManagerSeparator"));
    line->setFrameShape(QFrame::HLine);
    return line;
}

QLabel* MarketDataManagerDialog::empty_label(const QString& text) {
    auto* label = new QLabel(text);
    label->setObjectName(QStringLiteral("LibraryMuted"));
    label->setAlignment(Qt::AlignCenter);
    return label;
}

void MarketDataManagerDialog::clear_layout(QLayout* layout) {
    if (layout == nullptr) {
        return;
    }
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // Out of sight and out of the tree at once: the rows that replace
            // it are drawn in its place before the deferred deletion runs.
            widget->hide();
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        delete item;
    }
}

}  // namespace tav::providers::ui
