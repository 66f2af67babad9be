// providers/ui/ManagerRecordsPages.cpp
//
// The Verification, Repair, Execution History, Statistics and Diagnostics
// tabs of the manager window, and the Repair tab's forex conversion
// preparation. Each update does nothing before its tab exists. Verification,
// repair discovery and repair planning run on the GUI thread; only the
// conversion preparation runs on a worker thread, which cannot be cancelled:
// a close waits for it and its boxes are still shown. The rows, cards and
// texts are built by ManagerRecordsModel, RepairIssueTable and
// ForexConversionPreparationText.
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPointer>
#include <QHeaderView>
#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>
#include <QTableWidget>
#include <QThread>
#include <QVBoxLayout>

#include "core/AsciiText.hpp"
#include "core/IsoTime.hpp"
#include "core/EnumText.hpp"
#include "core/Log.hpp"
#include "instruments/FxcpNativeTrace.hpp"
#include "providers/historical_data_manager/DatasetEntryMapping.hpp"
#include "providers/historical_data_manager/HistoricalDataManager.hpp"
#include "providers/market_data_library/ForexConversionPreparationText.hpp"
#include "providers/market_data_library/ManagerConversionCoverage.hpp"
#include "providers/market_data_library/ManagerRecordsModel.hpp"
#include "providers/market_data_library/ManagerWindowText.hpp"
#include "providers/market_data_library/RepairIssueTable.hpp"
#include "providers/provider_runtime/ProviderMessageRedaction.hpp"
#include "providers/ui/ApplicationWorkerRegistry.hpp"
#include "providers/ui/ForexConversionPreparationOperation.hpp"
#include "providers/ui/ManagerPrompts.hpp"
#include "providers/ui/ManagerRecordsTable.hpp"
#include "providers/ui/MarketDataManagerDialog.hpp"
#include "storage/DataRepository.hpp"
#include "ui/guarded.hpp"
#include "ui/qt_text.hpp"

namespace tav::providers::ui {
namespace {

auto manager_records_pages_logger() { return core::get_logger("ovt.historical_data_manager"); }

using tav::ui::qs;

using tav::ui::utf8;

//! The panel frame of a tab and its layout.
QVBoxLayout* panel_layout(QWidget* page) {
    auto* outer = new QVBoxLayout(page);
    auto* panel = new QFrame;
    panel->setObjectName(QStringLiteral("RecentContainer"));
    outer->addWidget(panel);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(18, 16, 18, 16);
    layout->setSpacing(10);
    return layout;
}

QLabel* records_section_title(const QString& text) {
    auto* title = new QLabel(text);
    title->setObjectName(QStringLiteral("StartupSectionTitle"));
    return title;
}

QLabel* records_muted(const QString& text) {
    auto* label = new QLabel(text);
    label->setObjectName(QStringLiteral("LibraryMuted"));
    label->setWordWrap(true);
    return label;
}

QPushButton* tool_button(const QString& text, const QString& tooltip) {
    auto* button = new QPushButton(text);
    button->setToolTip(tooltip);
    return button;
}

storage::TimeValue time_value(const std::optional<storage::RecordTimestamp>& value) {
    if (!value) {
        return {};
    }
    return value->is_aware() ? storage::TimeValue(value->utc()) : storage::TimeValue(value->wall_clock());
}

constexpr int REPAIR_ACTION_COLUMN = 5;
constexpr int STATISTICS_PER_ROW = 3;

}  // namespace

// --- Verification (tab 4) ------------------------------------------------------------------------

QWidget* MarketDataManagerDialog::build_verification_tab() {
    auto* page = new QWidget;
    QVBoxLayout* layout = panel_layout(page);
    auto* header = new QHBoxLayout;
    header->addWidget(records_section_title(QStringLiteral("Verification")));
    header->addStretch(1);
    run_verification_button =
        tool_button(QStringLiteral("Run Verification"),
                    QStringLiteral("Verify the selected dataset or symbol using the existing verification engine."));
    connect(run_verification_button, &QPushButton::clicked, this,
            tav::ui::guarded("Historical Data Manager run verification", [this] { run_verification(); }));
    header->addWidget(run_verification_button);
    layout->addLayout(header);
    layout->addWidget(records_muted(QStringLiteral("Run verification against selected datasets and review coverage, "
                                           "integrity, missing data, VAZA and metadata results.")));
    verification_table = records_table(VERIFICATION_COLUMNS);
    layout->addWidget(verification_table, 1);
    verification_empty_state = empty_label(qs(NO_VERIFICATION_RESULTS));
    layout->addWidget(verification_empty_state, 1);
    update_verification_table();
    return page;
}

void MarketDataManagerDialog::run_verification() {
    if (verification_table != nullptr) {
        if (const QList<QTableWidgetItem*> chosen = verification_table->selectedItems(); !chosen.isEmpty()) {
            const QTableWidgetItem* first = verification_table->item(chosen.front()->row(), 0);
            const std::string id = first != nullptr ? utf8(first->data(Qt::UserRole).toString()) : std::string();
            for (const auto& entry : library_.manager_datasets) {
                if (entry.dataset_id == id) {
                    verify_dataset_or_symbol(entry, qs(entry.symbol_id));
                    return;
                }
            }
        }
    }
    const std::optional<HistoricalDatasetMetadata> shown = selected_manager_dataset();
    if (!shown) {
        verify_symbol();
        return;
    }
    // Nothing was chosen here: the browser's row was chosen by the window, not by the trader.
    const QPointer<MarketDataManagerDialog> self(this);
    const bool agreed = services_.notifier->question_yes_no(
        this, QStringLiteral("Run Verification"),
        QStringLiteral("No dataset is chosen in the Verification table. Verify %1, the dataset the Dataset Browser "
                       "shows?")
            .arg(qs(verification_dataset_identity(&*shown))));
    if (self && agreed) {
        verify_dataset_or_symbol(shown, qs(shown->symbol_id));
    }
}

void MarketDataManagerDialog::update_verification_table() {
    if (verification_table == nullptr) {
        return;
    }
    const std::vector<VerificationTableRow> rows =
        verification_table_rows(manager_->verification_history(), manager_->catalog());
    verification_table->setRowCount(static_cast<int>(rows.size()));
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        const VerificationTableRow& row = rows[static_cast<std::size_t>(r)];
        for (int c = 0; c < static_cast<int>(row.cells.size()); ++c) {
            verification_table->setItem(r, c, new QTableWidgetItem(qs(row.cells[static_cast<std::size_t>(c)])));
        }
        QTableWidgetItem* dataset = verification_table->item(r, 0);
        dataset->setData(Qt::UserRole, qs(row.dataset_id));
        dataset->setToolTip(qs(row.tooltip));
    }
    fit_record_columns(*verification_table);
    verification_table->setVisible(!rows.empty());
    verification_empty_state->setVisible(rows.empty());
}

// --- Repair (tab 5) -----------------------------------------------------------------------------

QWidget* MarketDataManagerDialog::build_repair_tab() {
    auto* page = new QWidget;
    QVBoxLayout* layout = panel_layout(page);
    auto* header = new QHBoxLayout;
    header->addWidget(records_section_title(QStringLiteral("Repair")));
    header->addStretch(1);
    refresh_repair_button = tool_button(
        QStringLiteral("Refresh Issues"),
        QStringLiteral("Refresh actionable issues from catalogue, verification and conversion index metadata."));
    prepare_conversion_button = tool_button(
        qs(PREPARE_FOREX_CONVERSION_TITLE),
        QStringLiteral("Prepare or reuse compact historical conversion coverage outside Replay startup."));
    execute_repair_button = tool_button(QStringLiteral("Execute Repair Plan"),
                                        QStringLiteral("Repair execution remains disabled until a future certified "
                                                       "repair execution workflow is approved."));
    // Repairs are previewed only; nothing here starts a download.
    execute_repair_button->setEnabled(false);
    connect(refresh_repair_button, &QPushButton::clicked, this,
            tav::ui::guarded("Historical Data Manager refresh repair issues", [this] { refresh_repair_discovery(); }));
    connect(prepare_conversion_button, &QPushButton::clicked, this,
            tav::ui::guarded("Historical Data Manager prepare forex conversion",
                             [this] { prepare_selected_forex_conversion(); }));
    header->addWidget(refresh_repair_button);
    header->addWidget(prepare_conversion_button);
    header->addWidget(execute_repair_button);
    layout->addLayout(header);
    layout->addWidget(records_muted(QStringLiteral(
        "Actionable dataset and monetary-conversion issues are discovered automatically. Repairs run only when you "
        "choose an action. Repair preview shows requested range, missing segments, planned replacement downloads and "
        "route-specific conversion needs.")));
    repair_table = records_table(REPAIR_COLUMNS);
    repair_table->setSelectionMode(QAbstractItemView::SingleSelection);
    layout->addWidget(repair_table, 1);
    repair_empty_state = empty_label(qs(NO_REPAIR_ISSUES));
    layout->addWidget(repair_empty_state, 1);
    return page;
}

std::filesystem::path MarketDataManagerDialog::conversion_trace_directory() const {
    if (const auto& preparer = manager_->conversion_pack_preparer(); preparer && preparer->log_directory()) {
        return *preparer->log_directory();
    }
    return repository_->user_data_manager().get_logs_directory();
}

void MarketDataManagerDialog::show_repair_failure(const QString& text) {
    repair_issues_.clear();
    repair_table->setRowCount(0);
    repair_table->setVisible(false);
    repair_empty_state->setText(text);
    repair_empty_state->setVisible(true);
}

void MarketDataManagerDialog::refresh_repair_discovery() {
    if (repair_table == nullptr) {
        return;
    }
    repair_empty_state->setText(qs(REPAIR_CHECKING));
    repair_empty_state->setVisible(true);
    const std::string currency = utf8(repair_account_currency_);
    std::vector<RepairIssue> issues;
    try {
        instruments::FxcpNativeTrace trace(conversion_trace_directory());
        (void)trace.begin(REPAIR_TRACE_SOURCE, core::Json{{"account_currency", currency}});
        manager_->refresh_catalog_from_repository();
        library_.manager_datasets = manager_->catalog().all();
        core::Json datasets = core::Json::array();
        for (const HistoricalDatasetMetadata& entry : library_.manager_datasets) {
            if (normalize_data_type(entry.data_type) != "tick" ||
                core::ascii_lower(core::trim_ascii(entry.market_id)) != "forex") {
                continue;
            }
            datasets.push_back(
                {{"dataset_id", entry.dataset_id},
                 {"symbol", entry.symbol_id},
                 {"provider", entry.provider_id},
                 {"coverage_start", instruments::FxcpNativeTrace::boundary(time_value(entry.coverage.start_datetime))},
                 {"coverage_end", instruments::FxcpNativeTrace::boundary(time_value(entry.coverage.end_datetime))}});
        }
        (void)trace.record("Post-Catalogue Refresh",
                           core::Json{{"account_currency", currency}, {"datasets", std::move(datasets)}});
        issues = manager_->discover_repair_issues(currency);
    } catch (const std::exception& failure) {
        manager_records_pages_logger()->warn("Repair discovery failed: {}", sanitize_provider_message(failure));
        show_repair_failure(qs(repair_discovery_failure_text(failure.what())));
        return;
    }
    update_repair_table(issues);
}

void MarketDataManagerDialog::update_repair_table(const std::optional<std::vector<RepairIssue>>& issues) {
    if (repair_table == nullptr) {
        return;
    }
    if (issues) {
        repair_issues_ = *issues;
    } else {
        try {
            repair_issues_ = manager_->discover_repair_issues(utf8(repair_account_currency_));
        } catch (const std::exception& failure) {
            manager_records_pages_logger()->warn("Repair discovery failed: {}", sanitize_provider_message(failure));
            show_repair_failure(qs(repair_discovery_failure_text(failure.what())));
            return;
        }
    }
    repair_table->clearContents();
    repair_table->setRowCount(static_cast<int>(repair_issues_.size()));
    for (int r = 0; r < static_cast<int>(repair_issues_.size()); ++r) {
        const RepairIssue& issue = repair_issues_[static_cast<std::size_t>(r)];
        const RepairTableRow row = repair_table_row(issue);
        for (int c = 0; c < static_cast<int>(row.cells.size()); ++c) {
            repair_table->setItem(r, c, new QTableWidgetItem(qs(row.cells[static_cast<std::size_t>(c)])));
        }
        QTableWidgetItem* dataset = repair_table->item(r, 0);
        dataset->setData(Qt::UserRole, qs(row.issue_id));
        dataset->setData(Qt::UserRole + 1, qs(row.dataset_id));
        dataset->setToolTip(qs(row.dataset_tooltip));
        if (!row.status_tooltip.empty()) {
            repair_table->item(r, 4)->setToolTip(qs(row.status_tooltip));
        }
        auto* action = new QPushButton(qs(row.action_text));
        action->setEnabled(row.action_enabled);
        action->setToolTip(qs(row.action_tooltip));
        connect(action, &QPushButton::clicked, this,
                tav::ui::guarded("Historical Data Manager repair action",
                                 [this, issue] { execute_repair_issue(issue); }));
        repair_table->setCellWidget(r, REPAIR_ACTION_COLUMN, action);
    }
    if (!repair_issues_.empty()) {
        fit_record_columns(*repair_table);
    }
    repair_empty_state->setText(qs(NO_REPAIR_ISSUES));
    repair_table->setVisible(!repair_issues_.empty());
    repair_empty_state->setVisible(repair_issues_.empty());
}

std::optional<RepairIssue> MarketDataManagerDialog::selected_repair_issue(const QString& issue_type) const {
    const std::optional<int> row =
        repair_table != nullptr ? std::optional<int>(repair_table->currentRow()) : std::nullopt;
    const auto index = providers::selected_repair_issue(repair_issues_, row, utf8(issue_type));
    return index ? std::optional<RepairIssue>(repair_issues_[*index]) : std::nullopt;
}

void MarketDataManagerDialog::execute_repair_issue(const RepairIssue& issue) {
    const QPointer<MarketDataManagerDialog> self(this);
    const HistoricalDatasetMetadata* found = manager_->catalog().find(issue.dataset_id);
    if (found == nullptr) {
        services_.notifier->warning(this, QStringLiteral("Repair"), qs(REPAIR_CATALOGUE_CHANGED));
        if (self) {
            refresh_repair_discovery();
        }
        return;
    }
    const HistoricalDatasetMetadata dataset = *found;
    if (issue.action == "prepare_conversion") {
        prepare_forex_conversion_for_dataset(dataset);
        return;
    }
    if (issue.action == "verify_dataset") {
        VerificationResult result;
        try {
            result = manager_->verify_dataset(dataset.dataset_id);
        } catch (const std::exception& failure) {
            services_.notifier->critical(this, QStringLiteral("Verification Failed"),
                                         qs(sanitize_provider_message(failure)));
            return;
        }
        services_.notifier->information(
            this, QStringLiteral("Verification Complete"),
            qs(issue.dataset_name + ": " + providers::status_text(core::enum_text(result.status))));
        if (!self) {
            return;
        }
        update_verification_table();
        refresh_repair_discovery();
        return;
    }
    preview_repair_plan(dataset);
}

void MarketDataManagerDialog::preview_repair_plan(const HistoricalDatasetMetadata& dataset) {
    const QPointer<MarketDataManagerDialog> self(this);
    if (!dataset.coverage.start_datetime || !dataset.coverage.end_datetime) {
        services_.notifier->information(this, QStringLiteral("Repair Plan"), qs(REPAIR_PLAN_TOO_LITTLE_COVERAGE));
        return;
    }
    RepairPlan plan;
    try {
        plan = manager_->plan_repair(dataset.dataset_id, *dataset.coverage.start_datetime,
                                     *dataset.coverage.end_datetime);
    } catch (const std::exception& failure) {
        services_.notifier->critical(this, QStringLiteral("Repair Plan Failed"),
                                     qs(sanitize_provider_message(failure)));
        return;
    }
    services_.notifier->information(this, QStringLiteral("Repair Plan"), qs(repair_plan_message(dataset, plan)));
    if (self) {
        refresh_repair_discovery();
    }
}

// --- Forex conversion preparation ------------------------------------------------------------------

void MarketDataManagerDialog::prepare_selected_forex_conversion() {
    const std::optional<RepairIssue> issue = selected_repair_issue(QStringLiteral("forex_conversion"));
    const HistoricalDatasetMetadata* dataset = issue ? manager_->catalog().find(issue->dataset_id) : nullptr;
    if (dataset == nullptr) {
        services_.notifier->information(this, qs(PREPARE_FOREX_CONVERSION_TITLE), qs(SELECT_CONVERSION_ISSUE));
        return;
    }
    prepare_forex_conversion_for_dataset(HistoricalDatasetMetadata(*dataset));
}

void MarketDataManagerDialog::prepare_forex_conversion_for_dataset(const HistoricalDatasetMetadata& dataset) {
    if (const std::optional<std::string> refusal = conversion_preparation_refusal(dataset)) {
        services_.notifier->information(this, qs(PREPARE_FOREX_CONVERSION_TITLE), qs(*refusal));
        return;
    }
    if (!conversion_coverage_) {
        conversion_coverage_ = std::make_unique<ManagerConversionCoverage>(*manager_);
    }
    const QString currency = repair_account_currency_;

    auto* progress =
        new QProgressDialog(qs(conversion_preparation_busy_text(dataset, utf8(currency))), QString(), 0, 0, this);
    progress->setWindowTitle(qs(PREPARE_FOREX_CONVERSION_TITLE));
    progress->setCancelButton(nullptr);
    progress->setWindowModality(Qt::WindowModal);
    progress->setAutoClose(false);
    progress->setAutoReset(false);

    auto* thread = new QThread(this);
    auto* operation = new ForexConversionPreparationOperation(*conversion_coverage_, dataset, utf8(currency),
                                                              conversion_trace_directory());
    operation->moveToThread(thread);
    auto* receiver = new ForexConversionPreparationCompletion(
        [this, operation](const instruments::FxcpPreparationResult& result) {
            conversion_preparation_completed(operation, result);
        },
        [this, operation](const QString& message) { conversion_preparation_failed(operation, message); },
        [this, operation, thread] {
            close_conversion_progress(operation);
            conversion_entries_.erase(operation);
            finish_conversion_preparation(operation);
            // The worker is deleted here, on the GUI thread, once its thread has ended.
            delete operation;
            thread->deleteLater();
        },
        this);

    connect(operation, &ForexConversionPreparationOperation::finished, receiver,
            &ForexConversionPreparationCompletion::complete, Qt::QueuedConnection);
    connect(operation, &ForexConversionPreparationOperation::failed, receiver,
            &ForexConversionPreparationCompletion::failed, Qt::QueuedConnection);
    connect(operation, &ForexConversionPreparationOperation::finished, thread, &QThread::quit);
    connect(operation, &ForexConversionPreparationOperation::failed, thread, &QThread::quit);
    connect(thread, &QThread::finished, receiver, &ForexConversionPreparationCompletion::cleanup,
            Qt::QueuedConnection);
    connect(thread, &QThread::started, operation, &ForexConversionPreparationOperation::run);

    conversion_entries_[operation] = ConversionEntry{thread, progress, receiver, dataset, currency};
    track_conversion_preparation(operation);
    // A preparation has no cancellation: a drain at quit can only wait for it.
    application_worker_registry().track(thread, [] {}, "historical-conversion-preparation");
    progress->show();
    thread->start();
}

void MarketDataManagerDialog::close_conversion_progress(QObject* operation) {
    const auto found = conversion_entries_.find(operation);
    if (found == conversion_entries_.end()) {
        return;
    }
    if (QDialog* progress = found->second.progress) {
        progress->close();
        progress->deleteLater();
    }
    found->second.progress.clear();
}

void MarketDataManagerDialog::conversion_preparation_completed(QObject* operation,
                                                               const instruments::FxcpPreparationResult& result) {
    const QPointer<MarketDataManagerDialog> self(this);
    const auto found = conversion_entries_.find(operation);
    if (found == conversion_entries_.end()) {
        return;
    }
    // The box runs a nested event loop in which the entry may go.
    const HistoricalDatasetMetadata dataset = found->second.dataset;
    const QString currency = found->second.account_currency;
    close_conversion_progress(operation);
    const ConversionPreparationOutcome outcome = conversion_preparation_outcome(dataset, utf8(currency), result);
    manager_records_pages_logger()->info("Conversion preparation of {} for {}: {}", dataset.symbol_id, utf8(currency), result.status);
    services_.notifier->information(this, qs(outcome.title), qs(outcome.text));
    if (self) {
        refresh_symbols();
    }
}

void MarketDataManagerDialog::conversion_preparation_failed(QObject* operation, const QString& message) {
    const QPointer<MarketDataManagerDialog> self(this);
    close_conversion_progress(operation);
    manager_records_pages_logger()->warn("Conversion preparation failed: {}", sanitize_provider_message(utf8(message)));
    services_.notifier->warning(this, qs(FOREX_CONVERSION_NOT_READY_TITLE),
                                qs(conversion_preparation_failure_text(utf8(message))));
    if (self) {
        refresh_repair_discovery();
    }
}

// --- Execution History (tab 6) -------------------------------------------------------------------

QWidget* MarketDataManagerDialog::build_execution_history_tab() {
    auto* page = new QWidget;
    QVBoxLayout* layout = panel_layout(page);
    layout->addWidget(records_section_title(QStringLiteral("Execution History")));
    layout->addWidget(records_muted(QStringLiteral("Download, import, verification and repair job outcomes appear here with "
                                           "retry and diagnostic details when available.")));
    execution_history_table = records_table(EXECUTION_HISTORY_COLUMNS);
    execution_history_table->setToolTip(QStringLiteral("Double-click a row for its details."));
    connect(execution_history_table, &QTableWidget::cellDoubleClicked, this,
            tav::ui::guarded("Execution history details", [this](int row, int) { show_execution_details(row); }));
    layout->addWidget(execution_history_table, 1);
    execution_history_empty_state = empty_label(qs(NO_EXECUTION_HISTORY));
    layout->addWidget(execution_history_empty_state, 1);
    update_execution_history();
    return page;
}

void MarketDataManagerDialog::update_execution_history() {
    if (execution_history_table == nullptr) {
        return;
    }
    const std::vector<ExecutionHistoryRow> rows =
        execution_history_rows(manager_->execution_history(), utf8(replay_timezone()));
    execution_history_table->setRowCount(static_cast<int>(rows.size()));
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        const auto& cells = rows[static_cast<std::size_t>(r)].cells;
        for (int c = 0; c < static_cast<int>(cells.size()); ++c) {
            execution_history_table->setItem(r, c, new QTableWidgetItem(qs(cells[static_cast<std::size_t>(c)])));
        }
    }
    fit_record_columns(*execution_history_table);
    execution_history_table->setVisible(!rows.empty());
    execution_history_empty_state->setVisible(rows.empty());
}

void MarketDataManagerDialog::show_execution_details(int row) {
    if (execution_history_table == nullptr || row < 0 || row >= execution_history_table->rowCount()) {
        return;
    }
    QStringList lines;
    for (int c = 0; c < static_cast<int>(EXECUTION_HISTORY_COLUMNS.size()); ++c) {
        const QTableWidgetItem* item = execution_history_table->item(row, c);
        if (item != nullptr && !item->text().trimmed().isEmpty()) {
            lines << qs(EXECUTION_HISTORY_COLUMNS[static_cast<std::size_t>(c)]) + QStringLiteral(": ") + item->text();
        }
    }
    services_.notifier->information(this, QStringLiteral("Execution Details"), lines.join(QLatin1Char('\n')));
}

// --- Statistics (tab 7) ---------------------------------------------------------------------------

QWidget* MarketDataManagerDialog::build_statistics_tab() {
    auto* page = new QWidget;
    QVBoxLayout* layout = panel_layout(page);
    layout->addWidget(records_section_title(QStringLiteral("Statistics")));
    layout->addWidget(records_muted(qs(STATISTICS_SUBTITLE)));
    auto* grid = new QGridLayout;
    grid->setSpacing(12);
    for (std::size_t i = 0; i < STATISTICS_CARDS.size(); ++i) {
        const auto& [key, label] = STATISTICS_CARDS[i];
        StatCard card = stat_card(qs(label), QStringLiteral("0"), QString());
        // A long value (the providers in use, the largest dataset) wraps within its card.
        card.value->setWordWrap(true);
        grid->addWidget(card.frame, static_cast<int>(i) / STATISTICS_PER_ROW, static_cast<int>(i) % STATISTICS_PER_ROW);
        statistics_cards.emplace(qs(key), card);
    }
    for (int column = 0; column < STATISTICS_PER_ROW; ++column) {
        grid->setColumnStretch(column, 1);
    }
    layout->addLayout(grid);
    layout->addStretch(1);
    return page;
}

void MarketDataManagerDialog::update_statistics_panel() {
    if (statistics_cards.empty()) {
        return;
    }
    StatisticsSources sources;
    sources.statistics = manager_->dataset_statistics();
    sources.datasets = library_.manager_datasets;
    for (const auto& [symbol, info] : library_.symbol_infos) {
        (void)info;
        sources.managed_symbols.push_back(symbol);
    }
    if (!selected_symbol_.isEmpty()) {
        sources.selected_coverage = manager_->coverage_for(utf8(selected_symbol_)).health;
    }
    sources.replay_zone = utf8(replay_timezone());
    for (const StatisticsCard& card : providers::statistics_cards(sources)) {
        if (const auto found = statistics_cards.find(qs(card.key)); found != statistics_cards.end()) {
            found->second.value->setText(qs(card.value));
        }
    }
}

// --- Diagnostics (tab 8) --------------------------------------------------------------------------

QWidget* MarketDataManagerDialog::build_diagnostics_tab() {
    auto* page = new QWidget;
    QVBoxLayout* layout = panel_layout(page);
    layout->addWidget(records_section_title(QStringLiteral("Diagnostics")));
    layout->addWidget(records_muted(qs(DIAGNOSTICS_SUBTITLE)));
    diagnostics_table = records_table(std::array<std::string_view, 2>{"Area", "Details"});
    layout->addWidget(diagnostics_table, 1);
    update_diagnostics_panel();
    return page;
}

void MarketDataManagerDialog::update_diagnostics_panel() {
    if (diagnostics_table == nullptr) {
        return;
    }
    const storage::StorageValidationResult& status = repository_->storage_status();
    const auto rows = diagnostics_rows(manager_->diagnostics(), status.valid, status.message);
    diagnostics_table->setRowCount(static_cast<int>(rows.size()));
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        const DiagnosticsRow& row = rows[static_cast<std::size_t>(r)];
        diagnostics_table->setItem(r, 0, new QTableWidgetItem(qs(row.area)));
        diagnostics_table->setItem(r, 1, new QTableWidgetItem(qs(row.details)));
    }
    fit_record_columns(*diagnostics_table);
}

}  // namespace tav::providers::ui
