// providers/ui/DownloadsPage.cpp
//
// The Downloads tab of the manager window and the download flow: the
// provider choice for a symbol, the configuration dialog, the credential
// gate, the provider-neutral plan, one worker thread and one progress row per
// running download, the re-authentication hand-off, cancellation, and the
// outcome boxes with their follow-up actions. The rules and texts live in
// DownloadConfiguration, DownloadQueueState and DownloadOutcomeMessage. The
// window never waits for a download.
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include "core/Errors.hpp"
#include "core/Log.hpp"
#include "providers/historical_data_manager/HistoricalDataManager.hpp"
#include "storage/DataRepository.hpp"
#include "providers/market_data_library/DownloadConfiguration.hpp"
#include "providers/market_data_library/DownloadOutcomeMessage.hpp"
#include "providers/market_data_library/FolderImportPlan.hpp"
#include "providers/market_data_library/ImportFlowText.hpp"
#include "providers/market_data_library/ManagerWindowText.hpp"
#include "providers/provider_runtime/ProviderCredential.hpp"
#include "providers/provider_runtime/ProviderMessageRedaction.hpp"
#include "providers/ui/ActiveDownloadRow.hpp"
#include "providers/ui/DownloadConfigurationDialog.hpp"
#include "providers/ui/DownloadOperationSignalBridge.hpp"
#include "providers/ui/ManagerPrompts.hpp"
#include "providers/ui/MarketDataManagerDialog.hpp"
#include "providers/ui/ProviderRuntimeDownloadOperation.hpp"
#include "ui/guarded.hpp"
#include "ui/qt_text.hpp"

namespace tav::providers::ui {
namespace {

constexpr int DATASET_BROWSER_TAB = 0;
constexpr int DOWNLOADS_TAB = 2;
constexpr int DIAGNOSTICS_TAB = 8;

auto logger() { return core::get_logger("ovt.historical_data_manager"); }

using tav::ui::qs;

using tav::ui::utf8;

QLabel* downloads_muted(const QString& text) {
    auto* label = new QLabel(text);
    label->setObjectName(QStringLiteral("LibraryMuted"));
    label->setWordWrap(true);
    return label;
}

QLabel* downloads_section_title(const QString& text) {
    auto* label = new QLabel(text);
    label->setObjectName(QStringLiteral("StartupSectionTitle"));
    return label;
}

//! A frameless vertical scroll area holding `rows` (then `below` when given),
//! the rows at their own heights from the top.
QScrollArea* scrolling_rows(const char* object_name, QVBoxLayout* rows, QWidget* below) {
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QString::fromLatin1(object_name));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto* host = new QWidget;
    host->setObjectName(QStringLiteral("DownloadRowsHost"));
    auto* host_layout = new QVBoxLayout(host);
    host_layout->setContentsMargins(0, 0, 0, 0);
    host_layout->setSpacing(10);
    host_layout->addLayout(rows);
    if (below != nullptr) {
        host_layout->addWidget(below);
    }
    host_layout->addStretch(1);
    scroll->setWidget(host);
    return scroll;
}

ActionMessage action_box(ActionMessage::Kind kind, const DownloadOutcomeMessage& message, bool cancel_button) {
    ActionMessage box;
    box.kind = kind;
    box.title = qs(message.title);
    box.text = qs(message.text);
    box.informative_text = qs(message.informative_text);
    for (const std::string& action : message.actions) {
        box.actions << qs(action);
    }
    box.cancel_button = cancel_button;
    return box;
}

std::string plan_errors(const HistoricalDataPlan& plan) {
    std::string joined;
    for (const PlanningDiagnostic& error : plan.diagnostics.errors()) {
        if (!joined.empty()) joined += "; ";
        joined += error.message;
    }
    return joined.empty() ? std::string("The historical download request is not executable.") : joined;
}

}  // namespace

// --- The tab ---------------------------------------------------------------------------------

QWidget* MarketDataManagerDialog::build_queue_tab() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setSpacing(12);
    downloads_summary = downloads_muted(qs(DOWNLOADS_FIRST_SUMMARY));
    layout->addWidget(downloads_summary);
    layout->addWidget(build_queue_panel().frame, 2);

    completed_downloads_panel = new QFrame;
    completed_downloads_panel->setObjectName(QStringLiteral("RecentContainer"));
    auto* completed = new QVBoxLayout(completed_downloads_panel);
    completed->setContentsMargins(18, 16, 18, 16);
    completed->setSpacing(10);
    completed->addWidget(downloads_section_title(QStringLiteral("Completed Downloads")));
    completed->addWidget(
        downloads_muted(QStringLiteral("Completed, failed and cancelled download outcomes are also reflected in Execution History.")));
    // The list scrolls too, so eight finished downloads never crowd the running ones out.
    completed_downloads_rows = new QVBoxLayout;
    completed_downloads_rows->setSpacing(0);
    completed->addWidget(scrolling_rows("CompletedDownloadsScrollArea", completed_downloads_rows, nullptr), 1);
    layout->addWidget(completed_downloads_panel, 1);
    update_completed_downloads();
    return page;
}

MarketDataManagerDialog::QueuePanel MarketDataManagerDialog::build_queue_panel() {
    QueuePanel panel;
    panel.frame = new QFrame;
    panel.frame->setObjectName(QStringLiteral("RecentContainer"));
    auto* layout = new QVBoxLayout(panel.frame);
    layout->setContentsMargins(18, 16, 18, 16);
    layout->setSpacing(10);
    auto* header = new QHBoxLayout;
    header->addWidget(downloads_section_title(QStringLiteral("Download Queue")));
    header->addStretch(1);
    panel.pause_all = new QPushButton(QStringLiteral("Pause All"));
    panel.pause_all->setEnabled(false);
    panel.clear_completed = new QPushButton(QStringLiteral("Clear Completed"));
    connect(panel.clear_completed, &QPushButton::clicked, this,
            tav::ui::guarded("Downloads clear completed", [this] { clear_completed_downloads(); }));
    header->addWidget(panel.pause_all);
    header->addWidget(panel.clear_completed);
    layout->addLayout(header);
    // Each row keeps its own height and the rows scroll: several downloads
    // never squeeze one another's texts and buttons together.
    panel.rows = new QVBoxLayout;
    panel.rows->setSpacing(10);
    panel.empty_label = empty_label(qs(NO_ACTIVE_DOWNLOADS));
    panel.empty_label->setWordWrap(true);
    layout->addWidget(scrolling_rows("DownloadQueueScrollArea", panel.rows, panel.empty_label), 1);
    queue_panels.push_back(panel);
    return panel;
}

void MarketDataManagerDialog::update_queue_empty_states() {
    const bool idle = download_queue_.empty() && settled_download_rows().empty();
    for (const QueuePanel& panel : queue_panels) {
        panel.empty_label->setVisible(idle);
        if (idle) {
            panel.empty_label->setText(qs(NO_ACTIVE_DOWNLOADS_HINT));
        }
    }
    if (downloads_summary != nullptr) {
        downloads_summary->setText(qs(download_queue_.summary_text()));
    }
}

void MarketDataManagerDialog::clear_completed_downloads() {
    for (const QPointer<ActiveDownloadRow>& row : settled_download_rows_) {
        if (row) {
            row->hide();
            row->setParent(nullptr);
            row->deleteLater();
        }
    }
    settled_download_rows_.clear();
    update_queue_empty_states();
}

std::vector<ActiveDownloadRow*> MarketDataManagerDialog::settled_download_rows() const {
    std::vector<ActiveDownloadRow*> rows;
    for (const QPointer<ActiveDownloadRow>& row : settled_download_rows_) {
        if (row) rows.push_back(row.data());
    }
    return rows;
}

void MarketDataManagerDialog::update_completed_downloads() {
    if (completed_downloads_rows == nullptr) {
        return;
    }
    clear_layout(completed_downloads_rows);
    // The providers that download: the datasets they wrote are downloads, imports are not.
    std::vector<std::string> downloading;
    for (const ProviderDescriptor& descriptor : manager_->providers()) {
        if (descriptor.capabilities.supports(ProviderCapability::HISTORICAL_DOWNLOAD)) {
            downloading.push_back(descriptor.provider_id);
            downloading.push_back(descriptor.display_name);
        }
    }
    // What downloads left unfetched is kept for their next run; it also tells which datasets are partial.
    const std::vector<DownloadGap> gaps =
        read_download_gaps(repository_->user_data_manager().get_config_directory() / "download_resume");
    // A download cancelled while its conversion rates arrived is in the library without them.
    std::vector<MissingConversionRates> rates;
    const std::string currency = utf8(repair_account_currency_);
    for (const HistoricalDatasetMetadata& entry : library_.manager_datasets) {
        std::vector<std::string> pairs = manager_->missing_conversion_pairs(entry, currency);
        if (!pairs.empty()) {
            rates.push_back({entry.symbol_id, entry.provider_id, std::move(pairs), currency});
        }
    }
    const std::vector<CompletedDownloadRow> rows =
        completed_download_rows(library_.datasets, utf8(replay_timezone()), downloading, gaps, rates);
    if (rows.empty()) {
        completed_downloads_rows->addWidget(empty_label(qs(NO_COMPLETED_DOWNLOADS)));
        return;
    }
    for (const CompletedDownloadRow& row : rows) {
        auto* frame = new QFrame;
        frame->setObjectName(QStringLiteral("RecentRow"));
        auto* line = new QHBoxLayout(frame);
        line->setContentsMargins(10, 8, 10, 8);
        line->setSpacing(12);
        const auto meta = [](const QString& text) {
            auto* label = new QLabel(text);
            label->setObjectName(QStringLiteral("RecentMeta"));
            return label;
        };
        line->addWidget(meta(QString::number(row.position)));
        auto* title = new QLabel(qs(row.title));
        title->setObjectName(QStringLiteral("RecentSymbol"));
        line->addWidget(title, 1);
        const bool partial = !row.missing.empty();
        auto* badge = new QLabel(qs(row.badge));
        badge->setObjectName(partial ? QStringLiteral("RecentBadgeWarning") : QStringLiteral("RecentBadgeSuccess"));
        if (partial) {
            badge->setToolTip(qs(row.missing));
        }
        line->addWidget(badge);
        if (partial) {
            line->addWidget(meta(qs(row.missing)));
        }
        if (!row.conversion.empty()) {
            auto* rates_note = meta(qs(row.conversion));
            rates_note->setObjectName(QStringLiteral("RecentMetaWarning"));
            rates_note->setToolTip(QStringLiteral("Prepare them from the Repair tab before trading it in another "
                                                  "account currency."));
            line->addWidget(rates_note);
        }
        line->addWidget(meta(qs(row.size)));
        line->addWidget(meta(qs(row.updated)));
        completed_downloads_rows->addWidget(frame);
    }
}

std::vector<ActiveDownloadRow*> MarketDataManagerDialog::download_rows(QObject* operation) const {
    std::vector<ActiveDownloadRow*> rows;
    const auto found = download_entries_.find(operation);
    if (found != download_entries_.end()) {
        for (const QPointer<ActiveDownloadRow>& row : found->second.rows) {
            if (row) rows.push_back(row.data());
        }
    }
    return rows;
}

std::size_t MarketDataManagerDialog::provider_reauthentication_waiting(const std::string& provider_id) const {
    const auto found = provider_reauthentication_waiters_.find(provider_id);
    return found == provider_reauthentication_waiters_.end() ? 0 : found->second->size();
}

// --- Provider choice -------------------------------------------------------------------------

std::vector<ProviderDescriptor> MarketDataManagerDialog::provider_descriptors_for_download(
    const QString& symbol, const std::optional<storage::RecordTypeValue>& data_type) const {
    return download_providers_for_symbol(manager_->providers(), utf8(symbol), data_type, library_.datasets);
}

ProviderDescriptor MarketDataManagerDialog::provider_descriptor_for_download(
    const QString& symbol, const std::optional<storage::RecordTypeValue>& data_type, const QString& preferred) const {
    return download_provider_for_symbol(manager_->providers(), utf8(symbol), data_type, utf8(preferred),
                                        library_.datasets);
}

// --- Starting --------------------------------------------------------------------------------

void MarketDataManagerDialog::download_symbol(const std::optional<QString>& symbol,
                                              const std::optional<DownloadConfiguration>& earlier) {
    const QPointer<MarketDataManagerDialog> self(this);
    if (!ensure_storage_ready_for_action() || !self) {
        return;
    }
    const QString chosen = symbol.value_or(selected_symbol_).trimmed();
    if (chosen.isEmpty()) {
        services_.notifier->information(this, QStringLiteral("Download Symbol"),
                                        QStringLiteral("Add or select a symbol before downloading."));
        return;
    }
    std::vector<ProviderDescriptor> offered;
    try {
        offered = provider_descriptors_for_download(chosen);
    } catch (const std::exception& failure) {
        services_.notifier->warning(this, QStringLiteral("Download Provider"), qs(failure.what()));
        return;
    }
    std::vector<std::string> data_types;
    for (const storage::RecordTypeValue& type : offered.front().supported_data_types) {
        data_types.emplace_back(type.text());
    }
    // On the heap: a window closed and deleted during the dialog takes its child along.
    const QPointer<DownloadConfigurationDialog> dialog =
        new DownloadConfigurationDialog(chosen, offered, this, std::move(data_types), services_.notifier);
    if (earlier) {
        dialog->show_configuration(*earlier);
    }
    const int answer = services_.dialogs->run_dialog(*dialog);
    if (!self || !dialog) {
        return;
    }
    const DownloadConfiguration configuration = dialog->configuration();
    dialog->deleteLater();
    if (answer != QDialog::Accepted) {
        return;
    }
    start_configured_download(configuration);
}

void MarketDataManagerDialog::start_configured_download(const DownloadConfiguration& configuration) {
    const QPointer<MarketDataManagerDialog> self(this);
    // A Retry of this symbol runs this request again; only what is still missing is fetched.
    retry_configurations_[configuration.symbol] = configuration;
    const QString configured_symbol = qs(configuration.symbol);
    std::optional<PlannedDownload> planned;
    ProviderDescriptor provider;
    storage::UniversalRecordType data_type = storage::UniversalRecordType::OHLCV;
    try {
        data_type = download_record_type(configuration.dataset_type);
        provider = provider_descriptor_for_download(configured_symbol, data_type, qs(configuration.provider));
        const bool ready = ensure_provider_credentials(provider, false, QStringLiteral("download"));
        if (!self || !ready) {
            return;
        }
        std::optional<ProviderCredentialMetadata> credential;
        const std::shared_ptr<HistoricalDataProvider> object = manager_->provider_registry().get(provider.provider_id);
        const CredentialResolution resolution = credential_resolver_->resolve(provider.provider_id,
                                                                              object->credential_spec());
        if (resolution.valid() && resolution.credential) {
            credential = resolution.credential->metadata;
        }
        HistoricalDataManager::SymbolDownload request;
        request.symbol = configuration.symbol;
        request.provider_id = provider.provider_id;
        // The market and exchange the library records for the symbol, else those of the symbol alone.
        const std::string market = providers::market_for_symbol(configuration.symbol, library_.datasets);
        request.market_id = market_id_for_market_name(market);
        request.exchange_id = recorded_exchange_for_symbol(configuration.symbol, library_.datasets)
                                  .value_or(exchange_id_for_market_name(market));
        request.data_type = data_type;
        request.timeframe = configuration.timeframe;
        request.start_datetime = configuration.start_datetime;
        request.end_datetime = configuration.end_datetime;
        request.credential = credential;
        planned = manager_->plan_symbol_download(request);
        if (!planned->plan.diagnostics.valid()) {
            throw core::ValueError(plan_errors(planned->plan));
        }
    } catch (const std::exception& failure) {
        if (!self) {
            return;
        }
        const std::string reason = sanitize_provider_message(failure);
        logger()->warn("Download of {} was not planned: {}", configuration.symbol, reason);
        services_.notifier->warning(
            this, QStringLiteral("Download Plan Warning"),
            QStringLiteral("The Historical Data Manager could not create a provider-neutral plan.\n\n%1\n\nThe "
                           "download will not be started.")
                .arg(qs(reason)));
        if (self) {
            update_execution_history();
            update_diagnostics_panel();
        }
        return;
    }
    // Beside another provider's dataset of the same days the download becomes a second one: asked first.
    IncomingDataset incoming;
    incoming.symbol = configuration.symbol;
    incoming.ticks = data_type == storage::UniversalRecordType::TICK;
    incoming.timeframe = configuration.timeframe;
    incoming.provider = provider.provider_id;
    incoming.start = configuration.start_datetime;
    incoming.end = configuration.end_datetime;
    incoming.name = "The " + provider.display_name + " download of " + configuration.symbol;
    incoming.download = true;
    if (const auto question = incoming_dataset_question(library_.manager_datasets, incoming)) {
        const bool go_on = services_.notifier->question_yes_no(this, qs(question->title), qs(question->text));
        if (!self || !go_on) {
            return;
        }
    }
    start_planned_download(std::move(*planned), provider, configured_symbol, qs(download_data_type_text(data_type)));
}

void MarketDataManagerDialog::start_planned_download(PlannedDownload planned, const ProviderDescriptor& provider,
                                                     const QString& symbol, const QString& data_type) {
    auto* operation =
        new ProviderRuntimeDownloadOperation(*manager_, std::move(planned), credential_resolver_, provider_rate_limiter_);
    auto* thread = new QThread(this);
    thread->setObjectName(QStringLiteral("historical-download"));
    operation->moveToThread(thread);
    auto* bridge = new DownloadOperationSignalBridge(*this, operation, thread, this);

    DownloadEntry entry;
    entry.operation = operation;
    entry.thread = thread;
    entry.alive = std::make_shared<bool>(true);
    const QString label = qs(download_row_label(utf8(symbol), provider.display_name, utf8(data_type)));
    for (const QueuePanel& panel : queue_panels) {
        auto* row = new ActiveDownloadRow(operation, label);
        connect(row, &ActiveDownloadRow::cancelled, this,
                tav::ui::guarded("Downloads row cancel", [this](QObject* target) { cancel_download(target); }));
        connect(operation, &ProviderRuntimeDownloadOperation::progress, row,
                tav::ui::guarded("Downloads row progress",
                                 [row](const core::Json& mapping) { row->apply_progress(mapping); }));
        panel.rows->addWidget(row);
        entry.rows.emplace_back(row);
    }
    // Entries are keyed by the QObject address, as the bridge hands it back.
    download_queue_.start(static_cast<QObject*>(operation), utf8(symbol), provider.display_name, utf8(data_type));
    const std::shared_ptr<bool> alive = entry.alive;
    download_entries_.emplace(operation, std::move(entry));

    connect(thread, &QThread::started, operation, &ProviderRuntimeDownloadOperation::run);
    connect(operation, &ProviderRuntimeDownloadOperation::finished, bridge, &DownloadOperationSignalBridge::finished);
    connect(operation, &ProviderRuntimeDownloadOperation::cancelled, bridge, &DownloadOperationSignalBridge::cancelled);
    connect(operation, &ProviderRuntimeDownloadOperation::failed, bridge, &DownloadOperationSignalBridge::failed);
    connect(operation, &ProviderRuntimeDownloadOperation::reauthentication_required, this,
            tav::ui::guarded("Downloads provider reauthentication",
                             [this](const QString& provider_id, const ReauthenticationRequestPtr& request) {
                                 handle_provider_reauthentication(provider_id, request);
                             }));
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    // The bridge retires the worker only after the window has forgotten it,
    // which clears `alive`: a late cancellation then touches nothing.
    track_download(operation, thread, [operation, alive] {
        if (*alive) {
            operation->request_cancel();
        }
    });
    thread->start();
    tabs->setCurrentIndex(DOWNLOADS_TAB);
    update_queue_empty_states();
}

// --- While it runs ---------------------------------------------------------------------------

void MarketDataManagerDialog::handle_provider_reauthentication(
    const QString& provider_id, const std::shared_ptr<ProviderReauthenticationRequest>& request) {
    const std::string id = utf8(provider_id);
    if (const auto open = provider_reauthentication_waiters_.find(id); open != provider_reauthentication_waiters_.end()) {
        open->second->push_back(request);
        return;
    }
    const auto waiters = std::make_shared<ReauthenticationWaiters>(ReauthenticationWaiters{request});
    provider_reauthentication_waiters_.emplace(id, waiters);
    const QPointer<MarketDataManagerDialog> self(this);
    bool accepted = false;
    try {
        const ProviderDescriptor descriptor = manager_->provider_registry().get_descriptor(id);
        accepted = ensure_provider_credentials(descriptor, false, QStringLiteral("download_reauthentication"));
    } catch (const std::exception& failure) {
        logger()->warn("Provider reauthentication gate failed provider={}: {}", id, sanitize_provider_message(failure));
        accepted = false;
    }
    if (self) {
        provider_reauthentication_waiters_.erase(id);
    }
    for (const auto& waiting : *waiters) {
        if (waiting) waiting->complete(accepted);
    }
}

void MarketDataManagerDialog::cancel_download(QObject* operation) {
    if (operation == nullptr || !download_entries_.contains(operation)) {
        return;
    }
    const QPointer<MarketDataManagerDialog> self(this);
    const DownloadQueueEntry* asked = download_queue_.find(operation);
    const QString named = asked != nullptr ? qs(download_row_label(asked->symbol, asked->provider, asked->data_type))
                                           : QStringLiteral("this download");
    const bool confirmed = services_.notifier->question_yes_no(
        this, QStringLiteral("Cancel Download"),
        QStringLiteral("Stop the download of %1?\n\nIt keeps running until you answer. No further hours are "
                       "fetched after that. Data already in your library stays as it was; download the range again "
                       "to fetch what is missing.")
            .arg(named));
    // The download may have ended while the question was open; its worker is then gone.
    if (!self || !confirmed) {
        return;
    }
    const auto found = download_entries_.find(operation);
    if (found == download_entries_.end()) {
        return;
    }
    found->second.operation->request_cancel();
    for (const QPointer<ActiveDownloadRow>& row : found->second.rows) {
        if (row) {
            row->apply_progress(
                core::Json{{"percent", row->progress_bar()->value()}, {"stage", "cancelling"}, {"speed", "Cancelling..."}});
        }
    }
}

// --- Outcomes --------------------------------------------------------------------------------

void MarketDataManagerDialog::download_finished(QObject* operation, const QString& symbol) {
    auto* worker = qobject_cast<ProviderRuntimeDownloadOperation*>(operation);
    const bool partial = worker != nullptr && worker->authoritative_status().toLower() == QStringLiteral("partial");
    QString shown = symbol;
    if (DownloadQueueEntry* entry = download_queue_.find(operation)) {
        entry->completion_status = std::string(partial ? PARTIALLY_COMPLETED : COMPLETED);
        const std::vector<ActiveDownloadRow*> rows = download_rows(operation);
        for (ActiveDownloadRow* row : rows) {
            row->mark_finished(qs(entry->completion_status));
        }
        if (!rows.empty()) {
            entry->last_progress = rows.front()->last_progress();
        }
        if (shown.isEmpty()) {
            shown = qs(entry->symbol);
        }
    }
    if (!closing_for_shutdown_ && partial) {
        update_queue_empty_states();
        const QPointer<MarketDataManagerDialog> self(this);
        show_download_partial(shown, worker->partial_metrics());
        if (!self) {
            return;
        }
    }
    finish_download_entry(operation, symbol);
}

void MarketDataManagerDialog::download_cancelled(QObject* operation, const QString& symbol) {
    if (DownloadQueueEntry* entry = download_queue_.find(operation)) {
        entry->completion_status = std::string(CANCELLED);
    }
    auto* worker = qobject_cast<ProviderRuntimeDownloadOperation*>(operation);
    const bool kept = worker != nullptr && worker->primary_registered();
    logger()->info("Download of {} was cancelled{}.", utf8(symbol),
                   kept ? " while its conversion rates were prepared" : "");
    for (ActiveDownloadRow* row : download_rows(operation)) {
        row->mark_finished(qs(CANCELLED));
        if (kept) {
            row->show_note(QStringLiteral(
                "The downloaded data is in the library; its conversion rates were not prepared. Prepare them from "
                "the Repair tab before trading it in another account currency."));
        }
    }
    finish_download_entry(operation, symbol);
}

void MarketDataManagerDialog::download_failed(QObject* operation, const QString& message) {
    std::optional<QString> retry_symbol;
    if (DownloadQueueEntry* entry = download_queue_.find(operation)) {
        entry->completion_status = std::string(FAILED);
        retry_symbol = qs(entry->symbol);
    }
    for (ActiveDownloadRow* row : download_rows(operation)) {
        row->mark_finished(qs(FAILED));
        row->show_failure(message);
    }
    auto* worker = qobject_cast<ProviderRuntimeDownloadOperation*>(operation);
    const QString category = worker != nullptr ? worker->failure_category() : QString();
    logger()->warn("Download failed ({}): {}", utf8(category), utf8(message));
    // While the box is open the header no longer counts this download as running.
    update_queue_empty_states();
    if (!closing_for_shutdown_) {
        const QPointer<MarketDataManagerDialog> self(this);
        const DownloadOutcomeMessage text = download_failure_message(utf8(message), utf8(category));
        const QString chosen =
            services_.notifier->choose_action(this, action_box(ActionMessage::Kind::CRITICAL, text, true));
        if (!self) {
            return;
        }
        if (chosen == qs(OPEN_DIAGNOSTICS)) {
            tabs->setCurrentIndex(DIAGNOSTICS_TAB);
        } else if (chosen == qs(RETRY) && retry_symbol) {
            // The form opens again with the request that failed, ready to run as it was or to be changed.
            std::optional<DownloadConfiguration> earlier;
            if (const auto found = retry_configurations_.find(utf8(*retry_symbol));
                found != retry_configurations_.end()) {
                earlier = found->second;
            }
            QTimer::singleShot(0, this,
                               tav::ui::guarded("Downloads retry after failure", [this, retry_symbol, earlier] {
                                   download_symbol(retry_symbol, earlier);
                               }));
        }
    }
    finish_download_entry(operation, QString());
}

void MarketDataManagerDialog::show_download_partial(const QString& symbol, const core::Json& metrics) {
    const QPointer<MarketDataManagerDialog> self(this);
    const DownloadOutcomeMessage text = download_partial_message(utf8(symbol), metrics);
    const QString chosen =
        services_.notifier->choose_action(this, action_box(ActionMessage::Kind::WARNING, text, false));
    if (!self) {
        return;
    }
    if (chosen == qs(OPEN_HISTORICAL_DATA_MANAGER)) {
        tabs->setCurrentIndex(DATASET_BROWSER_TAB);
    } else if (chosen == qs(RETRY)) {
        QTimer::singleShot(0, this, tav::ui::guarded("Downloads retry after partial result", [this, symbol] {
            const auto found = retry_configurations_.find(utf8(symbol));
            if (found == retry_configurations_.end()) {
                download_symbol(symbol);
                return;
            }
            const DownloadConfiguration again = found->second;
            start_configured_download(again);
        }));
    }
}

void MarketDataManagerDialog::finish_download_entry(QObject* operation, const QString& symbol) {
    std::optional<DownloadQueueEntry> entry = download_queue_.remove(operation);
    const bool keep_rows = entry && (entry->completion_status == CANCELLED || entry->completion_status == FAILED);
    if (const auto found = download_entries_.find(operation); found != download_entries_.end()) {
        *found->second.alive = false;
        for (const QPointer<ActiveDownloadRow>& row : found->second.rows) {
            if (!row) {
                continue;
            }
            if (keep_rows) {
                // A cancelled or failed download stays in the queue, saying so, until Clear Completed.
                settled_download_rows_.push_back(row);
                continue;
            }
            row->setParent(nullptr);
            row->deleteLater();
        }
        download_entries_.erase(found);
    }
    finish_download(operation);
    const QPointer<MarketDataManagerDialog> self(this);
    refresh_symbols(symbol.isEmpty() ? selected_symbol_ : symbol);
    if (!self) {
        return;
    }
    update_queue_empty_states();
    if (entry && entry->completion_status == COMPLETED) {
        const std::string completed_at = download_completion_time(
            std::chrono::floor<core::Microseconds>(std::chrono::system_clock::now()), utf8(replay_timezone()));
        download_queue_.set_last_completion_summary(download_completion_summary(utf8(symbol), *entry, completed_at));
        downloads_summary->setText(qs(download_queue_.last_completion_summary()));
    }
    emit library_changed();
}

}  // namespace tav::providers::ui
