// providers/ui/ProviderManagerPage.cpp
//
// The Provider Manager tab and the credential gate of the manager window.
// The gate's rules and the table's texts are Qt-free
// (ProviderCredentialGate, ProviderManagerRules); this file puts them into
// widgets and runs the dialogs and workers they call for.
#include <QComboBox>
#include <QEventLoop>
#include <QGroupBox>
#include <QLineEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <date/tz.h>

#include "core/DamagedFiles.hpp"
#include "core/Log.hpp"
#include "providers/data_source_manager/DukascopyDownloadSettings.hpp"
#include "providers/historical_data_manager/HistoricalDataManager.hpp"
#include "providers/market_data_library/ProviderManagerRules.hpp"
#include "providers/market_data_library/WorkerThread.hpp"
#include "providers/provider_credential_lifecycle/ProviderCredentialLifecycleStore.hpp"
#include "providers/provider_runtime/ProviderCredential.hpp"
#include "providers/provider_runtime/ProviderMessageRedaction.hpp"
#include "providers/ui/ManagerRecordsTable.hpp"
#include "providers/ui/ApplicationWorkerRegistry.hpp"
#include "providers/ui/BrokerConnectionDialog.hpp"
#include "providers/ui/InteractiveAuthenticationDialog.hpp"
#include "providers/ui/ManagerPrompts.hpp"
#include "providers/ui/MarketDataManagerDialog.hpp"
#include "providers/ui/ProviderConnectionWorkers.hpp"
#include "ui/guarded.hpp"
#include "ui/qt_text.hpp"

namespace tav::providers::ui {
namespace {

auto provider_manager_page_logger() { return core::get_logger("ovt.historical_data_manager"); }

using tav::ui::qs;

constexpr int PROVIDER_ID_ROLE = Qt::UserRole;

//! The machine's zone name for instrument-master dates; UTC when it cannot be told.
std::string local_zone_name() {
    try {
        return std::string(date::current_zone()->name());
    } catch (...) {
        return "UTC";
    }
}

//! The gate's user interface over the window's boxes and dialogs.
class WindowGatePorts final : public ProviderGatePorts {
public:
    WindowGatePorts(MarketDataManagerDialog* window, std::shared_ptr<Notifier> notifier,
                    std::shared_ptr<DialogDriver> dialogs)
        : window_(window), notifier_(std::move(notifier)), dialogs_(std::move(dialogs)) {}

    void information(const std::string& title, const std::string& text) override {
        notifier_->information(window_, qs(title), qs(text));
    }
    void warning(const std::string& title, const std::string& text) override {
        notifier_->warning(window_, qs(title), qs(text));
    }
    void refresh_provider_table() override {
        if (window_) window_->update_provider_table();
    }
    std::optional<CollectedCredentials> collect_credentials(const ProviderDescriptor& descriptor,
                                                            const ProviderCredentialSpec& needs) override {
        QPointer<BrokerConnectionDialog> dialog = new BrokerConnectionDialog(descriptor, needs, window_, false, notifier_);
        const int code = dialogs_->run_dialog(*dialog);
        if (!dialog) {
            return std::nullopt;
        }
        std::optional<CollectedCredentials> collected;
        if (code == QDialog::Accepted) {
            collected = CollectedCredentials{dialog->credential().values, dialog->remember_credentials()};
        }
        dialog->deleteLater();
        return collected;
    }
    std::optional<AuthenticatedSessionResult> run_interactive_login(
        const std::shared_ptr<HistoricalDataProvider>& provider, const SecretMap& values) override {
        QPointer<InteractiveAuthenticationDialog> dialog = new InteractiveAuthenticationDialog(provider, values, window_);
        (void)dialogs_->run_dialog(*dialog);
        if (!dialog) {
            return std::nullopt;
        }
        std::optional<AuthenticatedSessionResult> result = dialog->authentication_result();
        dialog->dispose();
        return result;
    }
    bool validate_session(const std::shared_ptr<HistoricalDataProvider>& provider, const SecretMap& values) override {
        return window_ && window_->validate_existing_provider_session(provider, values);
    }
    [[nodiscard]] bool still_open() const override { return !window_.isNull(); }

private:
    QPointer<MarketDataManagerDialog> window_;
    std::shared_ptr<Notifier> notifier_;
    std::shared_ptr<DialogDriver> dialogs_;
};

}  // namespace

// --- Credential gate ----------------------------------------------------------------------

bool MarketDataManagerDialog::ensure_provider_credentials(const ProviderDescriptor& provider, bool show_success,
                                                           const QString& entry_point) {
    if (!provider_gate_ports_) {
        provider_gate_ports_ = std::make_shared<WindowGatePorts>(this, services_.notifier, services_.dialogs);
    }
    ProviderCredentialGate gate(manager_->provider_registry(), credential_store_, provider_gate_ports_,
                                running_provider_gates_);
    return gate.ensure(provider, show_success, entry_point.toStdString());
}

bool MarketDataManagerDialog::validate_existing_provider_session(const std::shared_ptr<HistoricalDataProvider>& provider,
                                                                 const SecretMap& values) {
    // The thread has no parent: the window may go while the loop runs, the thread may not.
    auto* thread = new QThread;
    thread->setObjectName(QStringLiteral("provider-session-validation"));
    auto* worker = new SessionValidationWorker(provider, values);
    worker->moveToThread(thread);
    QEventLoop loop;
    auto answer = std::make_shared<std::optional<bool>>();
    connect(thread, &QThread::started, worker, &SessionValidationWorker::run);
    connect(worker, &SessionValidationWorker::finished, &loop, [answer, &loop](bool valid) {
        *answer = valid;
        loop.quit();
    });
    connect(thread, &QThread::finished, &loop, &QEventLoop::quit);
    connect(thread, &QThread::finished, worker, &QObject::deleteLater);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    application_worker_registry().track(thread, {}, "provider-session-validation");
    thread->start();
    loop.exec();
    thread->quit();
    thread->wait();
    return answer->value_or(false);
}

void MarketDataManagerDialog::remove_session_credential(const std::string& provider_id) {
    credential_store_->forget(provider_id);
}

// --- Actions -------------------------------------------------------------------------------

std::shared_ptr<HistoricalDataProvider> MarketDataManagerDialog::provider_object(const std::string& provider_id) const {
    try {
        return manager_->provider_registry().get(provider_id);
    } catch (const std::exception&) {
        return nullptr;
    }
}

void MarketDataManagerDialog::connect_selected_provider() {
    const auto provider = selected_provider_descriptor();
    if (!provider) {
        services_.notifier->information(this, QStringLiteral("Broker Connection"),
                                        QStringLiteral("Select a provider before connecting."));
        return;
    }
    QPointer<MarketDataManagerDialog> self(this);
    auto notifier = services_.notifier;
    try {
        (void)ensure_provider_credentials(*provider, true, qs(GATE_ENTRY_PROVIDER_MANAGER));
    } catch (const std::exception& failure) {
        const std::string reason = sanitize_provider_message(failure);
        provider_manager_page_logger()->error("Provider Manager connection workflow failed: {}", reason);
        notifier->critical(self, QStringLiteral("Broker Connection"),
                           QStringLiteral("The broker connection workflow failed.\n\n%1").arg(qs(reason)));
    }
}

void MarketDataManagerDialog::disconnect_selected_provider() {
    const auto provider = selected_provider_descriptor();
    if (!provider) {
        services_.notifier->information(this, QStringLiteral("Broker Connection"),
                                        QStringLiteral("Select a provider before logging out."));
        return;
    }
    const std::string& id = provider->provider_id;
    bool confirmed = true;
    try {
        if (const auto object = provider_object(id)) {
            if (auto* logout = offered<LogoutOperation>(*object)) {
                confirmed = logout->logout() != std::optional<bool>(false);
            } else if (auto* lifecycle = offered<ProviderLifecycle>(*object)) {
                lifecycle->disconnect();
            }
        }
    } catch (const std::exception& failure) {
        provider_manager_page_logger()->error("Provider logout cleanup failed provider={}: {}", id, sanitize_provider_message(failure));
    }
    credential_store_->logout(id);
    update_provider_table();
    if (!confirmed) {
        services_.notifier->warning(
            this, QStringLiteral("Broker Logout"),
            QStringLiteral("The local session was cleared, but the broker could not confirm remote invalidation."));
    }
}

void MarketDataManagerDialog::forget_selected_provider_credentials() {
    const auto provider = selected_provider_descriptor();
    if (!provider) {
        services_.notifier->information(this, QStringLiteral("Broker Connection"),
                                        QStringLiteral("Select a provider before forgetting credentials."));
        return;
    }
    QPointer<MarketDataManagerDialog> self(this);
    const bool yes = services_.notifier->question_yes_no(
        this, QStringLiteral("Forget Credentials"),
        QStringLiteral("Remove all saved credentials and active sessions for %1?").arg(qs(provider->display_name)));
    if (!yes || !self) {
        return;
    }
    const std::string& id = provider->provider_id;
    try {
        if (const auto object = provider_object(id)) {
            if (auto* logout = offered<LogoutOperation>(*object)) {
                (void)logout->logout();
            } else if (auto* lifecycle = offered<ProviderLifecycle>(*object)) {
                lifecycle->disconnect();
            }
        }
    } catch (const std::exception& failure) {
        provider_manager_page_logger()->error("Provider forget cleanup failed provider={}: {}", id, sanitize_provider_message(failure));
    }
    try {
        remove_session_credential(id);
    } catch (const std::exception& failure) {
        provider_manager_page_logger()->error("Provider credentials could not be forgotten provider={}: {}", id,
                        sanitize_provider_message(failure));
        // The session is gone either way; say why the saved copy stays.
        const std::optional<std::string> kept = credential_store_->unavailable_reason();
        const QString text =
            kept ? QStringLiteral("The session of %1 was cleared, but its saved credentials cannot be removed: they "
                                  "cannot be opened here. %2 They are kept unchanged; forget them again once they "
                                  "can be opened, or delete %3 to remove every saved credential.")
                       .arg(qs(provider->display_name), qs(*kept),
                            qs(credential_store_->storage_path().filename().string()))
                 : QStringLiteral("The session of %1 was cleared, but its saved credentials could not be removed: %2")
                       .arg(qs(provider->display_name), qs(sanitize_provider_message(failure)));
        services_.notifier->critical(this, QStringLiteral("Forget Credentials"), text);
        if (!self) return;
    }
    update_provider_table();
}

void MarketDataManagerDialog::refresh_selected_instrument_master() {
    const auto provider = selected_provider_descriptor();
    const QString title = QStringLiteral("Instrument Master");
    if (!provider) {
        services_.notifier->information(this, title,
                                        QStringLiteral("Select a provider before refreshing its Instrument Master."));
        return;
    }
    const std::string id = provider->provider_id;
    if (instrument_master_refreshing(id)) {
        return;
    }
    if (!active_downloads_.empty()) {
        services_.notifier->information(
            this, title,
            QStringLiteral("Wait for active historical downloads to finish before refreshing the Instrument Master."));
        return;
    }
    std::shared_ptr<HistoricalDataProvider> object;
    try {
        object = manager_->provider_registry().get(id);
    } catch (const std::exception& failure) {
        services_.notifier->warning(
            this, title,
            QStringLiteral("Provider implementation is unavailable.\n\n%1").arg(qs(sanitize_provider_message(failure))));
        return;
    }
    if (!offers_instrument_master_refresh(object.get())) {
        services_.notifier->information(
            this, title, QStringLiteral("%1 does not use an Instrument Master.").arg(qs(provider->display_name)));
        return;
    }
    QPointer<MarketDataManagerDialog> self(this);
    if (!ensure_provider_credentials(*provider, false, qs(GATE_ENTRY_INSTRUMENT_MASTER)) || !self) {
        return;
    }
    const CredentialResolution resolution = credential_resolver_->resolve(id, object->credential_spec());
    if (!resolution.valid()) {
        services_.notifier->warning(this, title,
                                    resolution.status.message.empty()
                                        ? QStringLiteral("Provider credentials are unavailable.")
                                        : qs(sanitize_provider_message(resolution.status.message)));
        return;
    }
    auto worker = make_worker<InstrumentMasterRefreshWorker>(object, resolution.credential);
    connect(worker.get(), &InstrumentMasterRefreshWorker::finished, this,
            tav::ui::guarded("Instrument Master refresh finished",
                             [this](const InstrumentMasterRefreshOutcome& outcome) {
                                 instrument_master_refresh_finished(outcome);
                             }),
            Qt::QueuedConnection);
    instrument_master_refreshing_ids_.insert(id);
    refresh_master_button->setEnabled(false);
    update_provider_table();
    auto thread = application_worker_registry().start_thread(
        "instrument-master-" + id, [worker] { worker->run(); }, {});
    instrument_master_workers_[id] = {worker, thread};
}

void MarketDataManagerDialog::instrument_master_refresh_finished(const InstrumentMasterRefreshOutcome& outcome) {
    instrument_master_refreshing_ids_.erase(outcome.provider_id);
    instrument_master_workers_.erase(outcome.provider_id);
    refresh_master_button->setEnabled(true);
    update_provider_table();
    const InstrumentMasterRefreshMessage message = instrument_master_refresh_message(outcome.snapshot, outcome.error);
    QPointer<MarketDataManagerDialog> self(this);
    if (message.kind == InstrumentMasterRefreshMessage::Kind::WARNING) {
        services_.notifier->warning(this, qs(message.title), qs(message.text));
    } else {
        services_.notifier->information(this, qs(message.title), qs(message.text));
    }
    if (self && message.refresh_library) {
        refresh_symbols();
    }
}

// --- Table ---------------------------------------------------------------------------------

std::optional<ProviderDescriptor> MarketDataManagerDialog::selected_provider_descriptor() const {
    if (provider_table == nullptr || provider_table->rowCount() == 0) {
        return std::nullopt;
    }
    int row = provider_table->currentRow();
    if (const auto selected = provider_table->selectionModel()->selectedRows(); !selected.isEmpty()) {
        row = selected.first().row();
    }
    if (row < 0) {
        row = 0;
    }
    const QTableWidgetItem* first = provider_table->item(row, 0);
    const std::string id = first != nullptr ? first->data(PROVIDER_ID_ROLE).toString().toStdString() : std::string();
    if (id.empty()) {
        return std::nullopt;
    }
    try {
        return manager_->provider_registry().get_descriptor(id);
    } catch (const std::exception&) {
        provider_manager_page_logger()->warn("Provider descriptor lookup failed provider={}", id);
        return std::nullopt;
    }
}

QString MarketDataManagerDialog::provider_authentication_status(const ProviderDescriptor& provider) const {
    const ProviderSessionState state =
        credential_store_ ? credential_store_->state(provider.provider_id) : ProviderSessionState::UNAUTHENTICATED;
    return qs(providers::provider_authentication_status(provider.authentication_type, state));
}

QString MarketDataManagerDialog::instrument_master_display(const ProviderDescriptor& provider) const {
    const bool refreshing = instrument_master_refreshing(provider.provider_id);
    const auto object = refreshing ? nullptr : provider_object(provider.provider_id);
    return qs(providers::instrument_master_display(instrument_master_status_of(object.get()), refreshing,
                                                   local_zone_name()));
}

void MarketDataManagerDialog::update_provider_table() {
    if (provider_table == nullptr) {
        return;
    }
    const std::optional<ProviderDescriptor> before = selected_provider_descriptor();
    const std::vector<ProviderDescriptor> descriptors = manager_->providers();
    const std::string zone = local_zone_name();
    const QSignalBlocker blocker(provider_table);
    provider_table->setRowCount(static_cast<int>(descriptors.size()));
    int reselect = -1;
    for (int row = 0; row < static_cast<int>(descriptors.size()); ++row) {
        const ProviderDescriptor& descriptor = descriptors[static_cast<std::size_t>(row)];
        const bool refreshing = instrument_master_refreshing(descriptor.provider_id);
        const auto object = provider_object(descriptor.provider_id);
        const ProviderSessionState state = credential_store_ ? credential_store_->state(descriptor.provider_id)
                                                             : ProviderSessionState::UNAUTHENTICATED;
        const ProviderTableRow texts = provider_table_row(
            descriptor, state, refreshing ? storage::MetadataMap{} : instrument_master_status_of(object.get()),
            refreshing, zone);
        for (int column = 0; column < static_cast<int>(PROVIDER_TABLE_COLUMN_COUNT); ++column) {
            auto* item = new QTableWidgetItem(qs(texts[static_cast<std::size_t>(column)]));
            item->setFlags(item->flags() & ~Qt::ItemIsEditable);
            if (column == 0) {
                item->setData(PROVIDER_ID_ROLE, qs(descriptor.provider_id));
            }
            provider_table->setItem(row, column, item);
        }
        if (before && before->provider_id == descriptor.provider_id) {
            reselect = row;
        }
    }
    if (reselect >= 0) {
        provider_table->selectRow(reselect);
    }
    fit_record_columns(*provider_table);
    const bool empty = descriptors.empty();
    provider_table->setVisible(!empty);
    provider_empty_state->setVisible(empty);
    update_provider_actions();
}

void MarketDataManagerDialog::update_provider_actions() {
    if (provider_table == nullptr) {
        return;
    }
    const std::optional<ProviderDescriptor> selected = selected_provider_descriptor();
    const auto object = selected ? provider_object(selected->provider_id) : nullptr;
    const bool refreshing = selected && instrument_master_refreshing(selected->provider_id);
    const ProviderActionRules rules = provider_action_rules(selected ? &*selected : nullptr,
                                                            offers_instrument_master_refresh(object.get()), refreshing);
    for (QPushButton* button : {connect_provider_button, logout_provider_button, forget_provider_button}) {
        button->setVisible(rules.session_actions_visible);
        button->setEnabled(rules.session_actions_visible);
    }
    refresh_master_button->setVisible(rules.refresh_master_visible);
    refresh_master_button->setEnabled(rules.refresh_master_enabled);
    provider_notice->setText(qs(rules.notice));
    provider_notice->setVisible(rules.notice_visible);
    update_credential_store_notice();
}

void MarketDataManagerDialog::update_credential_store_notice() {
    if (credential_store_notice == nullptr) {
        return;
    }
    const std::optional<std::string> kept = credential_store_ ? credential_store_->unavailable_reason() : std::nullopt;
    credential_store_notice->setText(
        kept ? QStringLiteral("Saved credentials cannot be opened here and are kept as they are: %1 Connections "
                              "still work for this session, but no credentials are saved until the saved ones can "
                              "be opened.")
                   .arg(qs(*kept))
             : QString());
    credential_store_notice->setVisible(kept.has_value());
    // A credentials file the right key could not open was set aside on the way: say so once.
    if (credential_store_) {
        if (const auto damaged = credential_store_->take_damaged_files(); !damaged.empty()) {
            QTimer::singleShot(0, this, tav::ui::guarded("Provider Manager damaged credentials notice", [this, damaged] {
                services_.notifier->warning(this, qs(core::DAMAGED_FILES_TITLE), qs(core::damaged_files_text(damaged)));
            }));
        }
    }
}

QWidget* MarketDataManagerDialog::build_provider_manager_page() {
    auto* page = new QWidget;
    auto* outer = new QVBoxLayout(page);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* panel = new QFrame;
    panel->setObjectName(QStringLiteral("RecentContainer"));
    outer->addWidget(panel);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(16, 14, 16, 14);
    layout->setSpacing(10);

    auto* title = new QLabel(QStringLiteral("Provider Manager"));
    title->setObjectName(QStringLiteral("StartupSectionTitle"));
    auto* subtitle = new QLabel(
        QStringLiteral("Provider status, capabilities, supported markets, authentication, health and diagnostics."));
    subtitle->setObjectName(QStringLiteral("LibraryMuted"));
    subtitle->setWordWrap(true);
    auto* help = new QLabel(QStringLiteral("Provider Manager shows status, authentication, capabilities, supported "
                                           "markets, connection health and diagnostics without changing provider "
                                           "behavior."));
    help->setObjectName(QStringLiteral("LibraryMuted"));
    help->setWordWrap(true);
    provider_notice = new QLabel;
    provider_notice->setObjectName(QStringLiteral("LibraryMuted"));
    provider_notice->setWordWrap(true);
    provider_notice->setVisible(false);
    layout->addWidget(title);
    layout->addWidget(subtitle);
    layout->addWidget(help);
    layout->addWidget(provider_notice);
    credential_store_notice = new QLabel;
    credential_store_notice->setObjectName(QStringLiteral("LibraryWarning"));
    credential_store_notice->setWordWrap(true);
    credential_store_notice->setVisible(false);
    layout->addWidget(credential_store_notice);

    auto* toolbar = new QHBoxLayout;
    const auto button = [toolbar](const QString& text, const QString& tooltip) {
        auto* made = new QPushButton(text);
        made->setToolTip(tooltip);
        toolbar->addWidget(made);
        return made;
    };
    configure_provider_button =
        button(QStringLiteral("Configure"),
               QStringLiteral("Future provider configuration surface. Existing provider logic is unchanged."));
    configure_provider_button->setEnabled(false);
    connect_provider_button =
        button(QStringLiteral("Connect"),
               QStringLiteral("Authenticate selected provider through the existing credential workflow."));
    logout_provider_button = button(QStringLiteral("Logout"), QStringLiteral("Log out the selected provider session."));
    forget_provider_button = button(QStringLiteral("Forget Credentials"),
                                    QStringLiteral("Remove saved credentials for the selected provider."));
    refresh_master_button = button(
        QStringLiteral("Refresh Instrument Master"),
        QStringLiteral("Refresh provider instrument master through the existing provider implementation."));
    refresh_providers_button =
        button(QStringLiteral("Refresh"), QStringLiteral("Refresh provider, repository and diagnostics presentation."));
    toolbar->addStretch(1);
    layout->addLayout(toolbar);

    provider_table = new QTableWidget(0, static_cast<int>(PROVIDER_TABLE_COLUMN_COUNT));
    provider_table->setObjectName(QStringLiteral("DataManagerTable"));
    provider_table->setAccessibleName(QStringLiteral("Provider status table"));
    QStringList headers;
    for (const std::string_view header : PROVIDER_TABLE_HEADERS) {
        headers << qs(header);
    }
    provider_table->setHorizontalHeaderLabels(headers);
    provider_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    provider_table->setSelectionMode(QAbstractItemView::SingleSelection);
    provider_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    provider_table->verticalHeader()->setVisible(false);
    provider_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    provider_table->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(provider_table, 1);
    provider_empty_state = empty_label(QStringLiteral("No providers are registered with the Historical Data Manager."));
    provider_empty_state->setVisible(false);
    layout->addWidget(provider_empty_state);
    layout->addWidget(build_download_settings_section());

    connect(provider_table, &QTableWidget::itemSelectionChanged, this,
            tav::ui::guarded("Provider Manager selection", [this] { update_provider_actions(); }));
    connect(connect_provider_button, &QPushButton::clicked, this,
            tav::ui::guarded("Provider Manager connect", [this] { connect_selected_provider(); }));
    connect(logout_provider_button, &QPushButton::clicked, this,
            tav::ui::guarded("Provider Manager logout", [this] { disconnect_selected_provider(); }));
    connect(forget_provider_button, &QPushButton::clicked, this,
            tav::ui::guarded("Provider Manager forget credentials", [this] { forget_selected_provider_credentials(); }));
    connect(refresh_master_button, &QPushButton::clicked, this,
            tav::ui::guarded("Provider Manager instrument master", [this] { refresh_selected_instrument_master(); }));
    connect(refresh_providers_button, &QPushButton::clicked, this,
            tav::ui::guarded("Provider Manager refresh", [this] { refresh_symbols(); }));
    update_provider_table();
    return page;
}

QWidget* MarketDataManagerDialog::build_download_settings_section() {
    auto* box = new QGroupBox(QStringLiteral("Download Settings"));
    auto* layout = new QVBoxLayout(box);
    auto* intro = new QLabel(QStringLiteral(
        "Dukascopy: which service serves new downloads. AUTO starts on the hourly datafeed and needs no setting; "
        "REZIR needs the Rezir service's HTTPS address. OVT_DUKASCOPY_BACKEND and OVT_REZIR_SERVER_URL win when set."));
    intro->setObjectName(QStringLiteral("LibraryMuted"));
    intro->setWordWrap(true);
    layout->addWidget(intro);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Backend")));
    download_backend_combo = new QComboBox;
    download_backend_combo->setAccessibleName(QStringLiteral("Dukascopy download backend"));
    for (const auto& [member, name] : core::EnumText<providers::dukascopy::DukascopyBackend>::VALUES) {
        download_backend_combo->addItem(qs(name));
    }
    row->addWidget(download_backend_combo);
    row->addWidget(new QLabel(QStringLiteral("Rezir address")));
    rezir_address_edit = new QLineEdit;
    rezir_address_edit->setAccessibleName(QStringLiteral("Rezir HTTPS address"));
    rezir_address_edit->setPlaceholderText(QStringLiteral("https://"));
    row->addWidget(rezir_address_edit, 1);
    save_download_settings_button = new QPushButton(QStringLiteral("Save"));
    save_download_settings_button->setToolTip(QStringLiteral("Keep these settings for every new Dukascopy download."));
    row->addWidget(save_download_settings_button);
    layout->addLayout(row);
    download_settings_status = new QLabel;
    download_settings_status->setObjectName(QStringLiteral("LibraryMuted"));
    download_settings_status->setWordWrap(true);
    layout->addWidget(download_settings_status);

    const providers::dukascopy::DukascopyDownloadSettings stored =
        providers::dukascopy::load_dukascopy_download_settings(repository_->user_data_manager().get_config_directory());
    const providers::dukascopy::DukascopyBackend shown =
        stored.backend.value_or(stored.rezir_address.empty() ? providers::dukascopy::DukascopyBackend::AUTO
                                                             : providers::dukascopy::DukascopyBackend::REZIR);
    download_backend_combo->setCurrentText(qs(providers::dukascopy::backend_text(shown)));
    rezir_address_edit->setText(qs(stored.rezir_address));
    connect(save_download_settings_button, &QPushButton::clicked, this,
            tav::ui::guarded("Provider Manager download settings", [this] { save_download_settings(); }));
    return box;
}

void MarketDataManagerDialog::save_download_settings() {
    providers::dukascopy::DukascopyDownloadSettings settings;
    settings.backend = providers::dukascopy::normalize_backend(tav::ui::utf8(download_backend_combo->currentText()));
    settings.rezir_address = tav::ui::utf8(rezir_address_edit->text().trimmed());
    try {
        providers::dukascopy::save_dukascopy_download_settings(repository_->user_data_manager().get_config_directory(),
                                                             settings);
    } catch (const core::ValueError& error) {
        download_settings_status->setText(qs(error.what()));
        return;
    } catch (const std::exception& error) {
        provider_manager_page_logger()->error("Saving the download settings failed: {}", error.what());
        download_settings_status->setText(QStringLiteral("The download settings could not be saved."));
        return;
    }
    download_settings_status->setText(
        settings.backend == providers::dukascopy::DukascopyBackend::REZIR && settings.rezir_address.empty()
            ? QStringLiteral("Saved. REZIR downloads fail until a Rezir address is entered.")
            : QStringLiteral("Saved. New downloads use these settings."));
}

}  // namespace tav::providers::ui
