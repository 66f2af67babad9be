// providers/ui/DatasetBrowserPage.cpp
//
// The Dataset Browser (tab 0) of the Historical Data Manager window and the
// window-wide library refresh. The rules (summaries, filters, texts) are the
// Qt-free ones of market_data_library/DatasetBrowserModel; this file builds
// the widgets, keeps the preferences and runs the actions.
#include <QAbstractItemView>
#include <QComboBox>
#include <QDialog>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QTableWidget>
#include <QVBoxLayout>
#include <set>

#include "core/DamagedFiles.hpp"
#include "core/Errors.hpp"
#include "core/EnumText.hpp"
#include "core/Log.hpp"
#include "providers/historical_data_manager/HistoricalDataManager.hpp"
#include "providers/market_data_library/ManagerWindowText.hpp"
#include "providers/provider_runtime/ProviderMessageRedaction.hpp"
#include "providers/ui/DataCoverageWidget.hpp"
#include "providers/ui/ManagerPrompts.hpp"
#include "providers/ui/MarketDataManagerDialog.hpp"
#include "storage/DataRepository.hpp"
#include "storage/StorageUnavailableError.hpp"
#include "ui/SettingsBackend.hpp"
#include "ui/guarded.hpp"
#include "ui/performance/WidgetUpdateBatch.hpp"
#include "ui/qt_text.hpp"

namespace tav::providers::ui {
namespace {

using tav::ui::qs;
using tav::ui::utf8;

const QString KEY_SEARCH = QStringLiteral("dataset_browser/search");
const QString KEY_MARKET = QStringLiteral("dataset_browser/market");
const QString KEY_PROVIDER = QStringLiteral("dataset_browser/provider");
const QString KEY_STATUS = QStringLiteral("dataset_browser/status");
const QString KEY_HIDDEN_COLUMNS = QStringLiteral("dataset_browser/hidden_columns");

constexpr int SYMBOL_ROLE = Qt::UserRole;
constexpr int DATASET_ID_ROLE = Qt::UserRole + 1;

const std::array<const char*, MarketDataManagerDialog::BROWSER_COLUMN_COUNT> COLUMN_TITLES{
    "Dataset Name", "Provider", "Market", "Exchange", "Symbol",
    "Timeframe",    "Coverage", "Dataset Size", "Status", "Last Updated"};

std::array<const std::string*, MarketDataManagerDialog::BROWSER_COLUMN_COUNT> column_texts(const DatasetSummary& s) {
    return {&s.dataset_name, &s.provider, &s.market,       &s.exchange, &s.symbol,
            &s.timeframe,    &s.coverage, &s.storage_used, &s.status,   &s.last_updated_display};
}

//! Label, the summary field it shows, and its text without a summary.
struct InfoRow {
    const char* label;
    std::string DatasetSummary::*field;
    const char* absent;
};

const std::array<InfoRow, 13> INFO_ROWS{{
    {"Symbol", &DatasetSummary::symbol, "Not Available"},
    {"Market", &DatasetSummary::market, "Not Available"},
    {"Provider", &DatasetSummary::provider, "Not Available"},
    {"Exchange", &DatasetSummary::exchange, "Not Available"},
    {"Data Type", &DatasetSummary::data_type, "Not Available"},
    {"Coverage", &DatasetSummary::coverage, "No Coverage"},
    {"Resolution Summary", &DatasetSummary::resolution_summary, "Not Available"},
    {"Storage Size", &DatasetSummary::storage_used, "Not Available"},
    {"Last Updated", &DatasetSummary::last_updated_display, "Never"},
    {"Download Status", &DatasetSummary::status, "Not Downloaded"},
    {"Verification", &DatasetSummary::verification, "Not Verified"},
    {"Integrity", &DatasetSummary::integrity, "Unknown"},
    {"Download History", &DatasetSummary::download_history, "No download history"},
}};

QLabel* section_title(const QString& text) {
    auto* label = new QLabel(text);
    label->setObjectName(QStringLiteral("SelectedInfoSectionTitle"));
    return label;
}

QFrame* panel_frame(QVBoxLayout*& layout) {
    auto* frame = new QFrame;
    frame->setObjectName(QStringLiteral("RecentContainer"));
    layout = new QVBoxLayout(frame);
    layout->setContentsMargins(16, 14, 16, 14);
    layout->setSpacing(10);
    return frame;
}

void set_combo_items(QComboBox& combo, const std::vector<std::string>& items, const std::string& current) {
    const QSignalBlocker blocker(combo);
    combo.clear();
    for (const auto& item : items) {
        combo.addItem(qs(item));
    }
    combo.setCurrentText(qs(current));
}

}  // namespace

// --- Building ----------------------------------------------------------------------------

QWidget* MarketDataManagerDialog::build_dataset_browser() {
    auto* page = new QWidget;
    auto* row = new QHBoxLayout(page);
    row->setContentsMargins(0, 12, 0, 0);
    row->setSpacing(14);
    row->addWidget(build_dataset_panel(), 3);
    row->addWidget(build_selected_panel(), 1);
    build_column_menu();
    restore_dataset_browser_preferences();
    return page;
}

QWidget* MarketDataManagerDialog::build_dataset_panel() {
    QVBoxLayout* layout = nullptr;
    QFrame* frame = panel_frame(layout);

    auto* header = new QHBoxLayout;
    browser_title = new QLabel(QStringLiteral("Dataset Browser"));
    browser_title->setObjectName(QStringLiteral("StartupSectionTitle"));
    header->addWidget(browser_title);
    header->addStretch(1);
    const auto button = [&](const char* text, const char* accessible, const char* tooltip) {
        auto* b = new QPushButton(QString::fromLatin1(text));
        if (accessible != nullptr) b->setAccessibleName(QString::fromLatin1(accessible));
        b->setToolTip(QString::fromLatin1(tooltip));
        header->addWidget(b);
        return b;
    };
    register_symbol_button = button("Register Symbol", "Register symbol",
                                    "Register a symbol in the repository without starting a download.");
    refresh_button = button("Refresh", "Refresh dataset browser",
                            "Reload repository catalog, providers, statistics and diagnostics.");
    reset_filters_button = button("Reset Filters", nullptr, "Clear search and restore all dataset browser filters.");
    columns_button = button("Columns", nullptr,
                            "Show or hide Dataset Browser columns. Preferences are saved for this machine.");
    layout->addLayout(header);
    connect(register_symbol_button, &QPushButton::clicked, this,
            tav::ui::guarded("Register Symbol", [this] { add_symbol(); }));
    connect(refresh_button, &QPushButton::clicked, this,
            tav::ui::guarded("Refresh dataset browser", [this] { refresh_symbols(); }));
    connect(reset_filters_button, &QPushButton::clicked, this,
            tav::ui::guarded("Reset dataset browser filters", [this] { reset_symbol_filters(); }));

    auto* filters = new QHBoxLayout;
    filters->setSpacing(8);
    search_edit = new QLineEdit;
    search_edit->setPlaceholderText(QStringLiteral("Search datasets, symbols, providers..."));
    search_edit->setAccessibleName(QStringLiteral("Search datasets"));
    search_edit->setToolTip(
        QStringLiteral("Search dataset name, symbol, provider, market, exchange, timeframe or status."));
    market_filter = new QComboBox;
    market_filter->setAccessibleName(QStringLiteral("Filter by market"));
    for (const char* market : {"All Markets", "Forex", "Indian Stocks", "Indian Indices", "Futures"}) {
        market_filter->addItem(QString::fromLatin1(market));
    }
    provider_filter = new QComboBox;
    provider_filter->setAccessibleName(QStringLiteral("Filter by provider"));
    provider_filter->addItem(qs(ALL_PROVIDERS));
    status_filter = new QComboBox;
    status_filter->setAccessibleName(QStringLiteral("Filter by status"));
    status_filter->addItem(qs(ALL_STATUSES));
    for (QWidget* control : std::initializer_list<QWidget*>{search_edit, market_filter, provider_filter, status_filter}) {
        filters->addWidget(control, 1);
    }
    layout->addLayout(filters);
    const auto apply = tav::ui::guarded("Dataset browser filter", [this] { apply_symbol_filters(); });
    connect(search_edit, &QLineEdit::textChanged, this, apply);
    for (QComboBox* combo : {market_filter, provider_filter, status_filter}) {
        connect(combo, &QComboBox::currentTextChanged, this, apply);
    }

    browser_status = new QLabel(QStringLiteral("Filters are ready. Select a row to inspect dataset health and actions."));
    browser_status->setObjectName(QStringLiteral("LibraryMuted"));
    browser_status->setWordWrap(true);
    layout->addWidget(browser_status);

    symbol_table = new QTableWidget(0, BROWSER_COLUMN_COUNT);
    symbol_table->setObjectName(QStringLiteral("DataManagerTable"));
    symbol_table->setAccessibleName(QStringLiteral("Historical dataset browser table"));
    QStringList headers;
    for (const char* title : COLUMN_TITLES) {
        headers << QString::fromLatin1(title);
    }
    symbol_table->setHorizontalHeaderLabels(headers);
    symbol_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    symbol_table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    symbol_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    symbol_table->verticalHeader()->setVisible(false);
    // Rows keep their summary order until the user sorts by a column.
    symbol_table->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    symbol_table->setSortingEnabled(true);
    QHeaderView* columns = symbol_table->horizontalHeader();
    columns->setSectionResizeMode(QHeaderView::Interactive);
    columns->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    // Coverage takes the spare width but never less than its dates need
    // (fit_coverage_column), and the last column keeps its dates whole: on a
    // narrow window the table scrolls instead of cutting them.
    columns->setSectionResizeMode(BROWSER_COLUMN_COUNT - 1, QHeaderView::ResizeToContents);
    columns->setStretchLastSection(false);
    symbol_table->viewport()->installEventFilter(this);
    layout->addWidget(symbol_table, 1);
    connect(symbol_table, &QTableWidget::itemSelectionChanged, this,
            tav::ui::guarded("Dataset browser selection", [this] { on_table_selection_changed(); }));

    browser_empty_state = new QLabel;
    browser_empty_state->setObjectName(QStringLiteral("LibraryMuted"));
    browser_empty_state->setAlignment(Qt::AlignCenter);
    browser_empty_state->setWordWrap(true);
    browser_empty_state->setVisible(false);
    layout->addWidget(browser_empty_state);
    return frame;
}

QWidget* MarketDataManagerDialog::build_selected_panel() {
    QVBoxLayout* layout = nullptr;
    QFrame* frame = panel_frame(layout);

    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("SelectedDatasetScrollArea"));
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget;
    auto* body = new QVBoxLayout(content);
    body->setSpacing(10);
    auto* title = new QLabel(QStringLiteral("Selected Dataset"));
    title->setObjectName(QStringLiteral("StartupSectionTitle"));
    body->addWidget(title);
    selected_name = new QLabel(QStringLiteral("No Dataset Selected"));
    selected_name->setObjectName(QStringLiteral("SelectedSymbolName"));
    selected_name->setWordWrap(true);
    body->addWidget(selected_name);
    selected_status_badge = new QLabel(QStringLiteral("Not Downloaded"));
    selected_status_badge->setObjectName(QStringLiteral("SelectedSymbolStatusNeutral"));
    selected_status_badge->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    body->addWidget(selected_status_badge);
    coverage_context = new QLabel(QStringLiteral("Select a dataset to inspect its local history."));
    coverage_context->setObjectName(QStringLiteral("LibraryMuted"));
    coverage_context->setWordWrap(true);
    body->addWidget(coverage_context);
    body->addWidget(separator());
    body->addWidget(section_title(QStringLiteral("Information")));
    for (const InfoRow& row : INFO_ROWS) {
        auto* row_frame = new QFrame;
        row_frame->setObjectName(QStringLiteral("SelectedInfoRow"));
        auto* row_layout = new QVBoxLayout(row_frame);
        row_layout->setContentsMargins(0, 0, 0, 0);
        row_layout->setSpacing(2);
        auto* label = new QLabel(QString::fromLatin1(row.label));
        label->setObjectName(QStringLiteral("SelectedInfoLabel"));
        auto* value = new QLabel(QStringLiteral("Not Available"));
        value->setObjectName(QStringLiteral("SelectedInfoValue"));
        value->setWordWrap(true);
        row_layout->addWidget(label);
        row_layout->addWidget(value);
        info_values[QString::fromLatin1(row.label)] = value;
        body->addWidget(row_frame);
    }
    body->addWidget(separator());
    body->addWidget(section_title(QStringLiteral("Coverage")));
    coverage_grid_host = new QVBoxLayout;
    coverage_grid_host->setContentsMargins(0, 0, 0, 0);
    coverage_grid = new DataCoverageWidget;
    coverage_grid_host->addWidget(coverage_grid);
    body->addLayout(coverage_grid_host);
    coverage_details = new QLabel(QStringLiteral("Select a dataset to manage its historical data."));
    coverage_details->setObjectName(QStringLiteral("LibraryMuted"));
    coverage_details->setWordWrap(true);
    body->addWidget(coverage_details);
    body->addStretch(1);
    scroll->setWidget(content);
    layout->addWidget(scroll, 1);

    layout->addWidget(separator());
    layout->addWidget(section_title(QStringLiteral("Actions")));
    auto* grid = new QGridLayout;
    grid->setSpacing(8);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    const auto action = [&](const char* text, const char* tooltip, int row, int column, int span) {
        auto* b = new QPushButton(QString::fromLatin1(text));
        b->setToolTip(QString::fromLatin1(tooltip));
        b->setEnabled(false);
        grid->addWidget(b, row, column, 1, span);
        return b;
    };
    download_button = action(
        "Download", "Create or update historical data for the selected symbol using existing download logic.", 0, 0, 1);
    update_button = action("Update", "Run the existing download workflow for this selected dataset.", 0, 1, 1);
    verify_button = action("Verify", "Run existing verification for the selected dataset or symbol.", 1, 0, 1);
    delete_button = action("Delete",
                           "Remove a registered symbol with no data, or delete downloaded data while keeping the "
                           "registered symbol.",
                           1, 1, 1);
    details_button =
        action("Dataset Details", "Open read-only dataset details, coverage and storage metadata.", 2, 0, 2);
    layout->addLayout(grid);
    connect(download_button, &QPushButton::clicked, this,
            tav::ui::guarded("Dataset browser download", [this] { download_symbol(); }));
    connect(update_button, &QPushButton::clicked, this,
            tav::ui::guarded("Dataset browser update", [this] { download_symbol(); }));
    connect(verify_button, &QPushButton::clicked, this,
            tav::ui::guarded("Dataset browser verify", [this] { verify_symbol(); }));
    connect(delete_button, &QPushButton::clicked, this,
            tav::ui::guarded("Dataset browser delete", [this] { delete_symbol(); }));
    connect(details_button, &QPushButton::clicked, this,
            tav::ui::guarded("Dataset details", [this] { show_dataset_details(); }));
    return frame;
}

void MarketDataManagerDialog::build_column_menu() {
    column_menu = new QMenu(columns_button);
    for (int column = 0; column < BROWSER_COLUMN_COUNT; ++column) {
        QAction* entry = column_menu->addAction(QString::fromLatin1(COLUMN_TITLES[static_cast<std::size_t>(column)]));
        entry->setCheckable(true);
        entry->setChecked(true);
        connect(entry, &QAction::toggled, this,
                tav::ui::guarded("Dataset browser column", [this, column](bool checked) {
                    symbol_table->setColumnHidden(column, !checked);
                    save_dataset_browser_preferences();
                }));
    }
    columns_button->setMenu(column_menu);
}

// --- Preferences ---------------------------------------------------------------------------

void MarketDataManagerDialog::restore_dataset_browser_preferences() {
    {
        const QSignalBlocker search_blocker(search_edit);
        const QSignalBlocker market_blocker(market_filter);
        const QSignalBlocker provider_blocker(provider_filter);
        const QSignalBlocker status_blocker(status_filter);
        search_edit->setText(ui_settings_->value(KEY_SEARCH).toString());
        const QString market = ui_settings_->value(KEY_MARKET).toString();
        if (market_filter->findText(market) >= 0) {
            market_filter->setCurrentText(market);
        }
        pending_provider_filter_ = ui_settings_->value(KEY_PROVIDER).toString();
        pending_status_filter_ = ui_settings_->value(KEY_STATUS).toString();
    }
    std::vector<std::string> saved;
    for (const QString& text : ui_settings_->value(KEY_HIDDEN_COLUMNS).toStringList()) {
        saved.push_back(utf8(text));
    }
    const std::vector<int> hidden = hidden_columns_from_texts(saved, BROWSER_COLUMN_COUNT);
    const QList<QAction*> entries = column_menu->actions();
    for (int column = 0; column < BROWSER_COLUMN_COUNT; ++column) {
        const bool is_hidden = std::find(hidden.begin(), hidden.end(), column) != hidden.end();
        QAction* entry = entries.value(column);
        if (entry != nullptr) {
            const QSignalBlocker blocker(entry);
            entry->setChecked(!is_hidden);
        }
        symbol_table->setColumnHidden(column, is_hidden);
    }
}

std::vector<int> MarketDataManagerDialog::hidden_columns() const {
    std::vector<int> out;
    for (int column = 0; column < BROWSER_COLUMN_COUNT; ++column) {
        if (symbol_table->isColumnHidden(column)) {
            out.push_back(column);
        }
    }
    return out;
}

void MarketDataManagerDialog::save_dataset_browser_preferences() {
    ui_settings_->set_value(KEY_SEARCH, search_edit->text());
    ui_settings_->set_value(KEY_MARKET, market_filter->currentText());
    ui_settings_->set_value(KEY_PROVIDER, provider_filter->currentText());
    ui_settings_->set_value(KEY_STATUS, status_filter->currentText());
    QStringList hidden;
    for (const auto& text : hidden_columns_to_texts(hidden_columns())) {
        hidden << qs(text);
    }
    ui_settings_->set_value(KEY_HIDDEN_COLUMNS, hidden);
    ui_settings_->sync();
}

// --- Library refresh -----------------------------------------------------------------------

void MarketDataManagerDialog::refresh_symbols(const std::optional<QString>& select_symbol) {
    const QPointer<MarketDataManagerDialog> self(this);
    const storage::StorageValidationResult status = repository_->reload_storage();
    apply_storage_status(status);
    if (!status.readable) {
        library_ = {};
    } else {
        try {
            manager_->refresh_catalog_from_repository();
            LibrarySnapshot next;
            next.manager_datasets = manager_->catalog().all();
            for (const auto& entry : next.manager_datasets) {
                if (entry.repository_dataset) {
                    next.datasets.push_back(*entry.repository_dataset);
                }
            }
            for (const auto& symbol : manager_->managed_symbols()) {
                storage::SymbolDataInfo info;
                info.symbol = symbol;
                next.symbol_infos.emplace(symbol, std::move(info));
            }
            library_ = std::move(next);
        } catch (const std::exception& error) {
            library_ = {};
            services_.notifier->critical(this, QStringLiteral("Symbols Load Failed"), qs(error.what()));
            if (!self) {
                return;
            }
        }
    }
    // A symbols file that could not be read was set aside on the way: say so once.
    if (const auto damaged = repository_->take_damaged_files(); !damaged.empty()) {
        services_.notifier->warning(this, qs(core::DAMAGED_FILES_TITLE), qs(core::damaged_files_text(damaged)));
        if (!self) {
            return;
        }
    }

    if (select_symbol) {
        selected_symbol_ = *select_symbol;
    } else if (selected_symbol_.isEmpty()) {
        std::set<std::string> known;
        for (const auto& [symbol, info] : library_.symbol_infos) {
            known.insert(symbol);
        }
        for (const auto& entry : library_.manager_datasets) {
            known.insert(entry.symbol_id);
        }
        selected_symbol_ = known.empty() ? QString() : qs(*known.begin());
    }

    summaries_ = providers::dataset_summaries(library_, summary_sources());
    rebuild_filter_options();
    update_header_stats();
    populate_symbol_table();
    update_coverage_panel();
    manager_->prune_verification_history();
    refresh_light_pages();
    update_repair_table();
    update_statistics_panel();
    repository_signature_ = repository_freshness_signature();
}

void MarketDataManagerDialog::fit_coverage_column() {
    QHeaderView* columns = symbol_table->horizontalHeader();
    const QAbstractItemView& view = *symbol_table;
    // What a column's heading and texts need (the name column and the last
    // one are sized by the header itself, and not yet when this runs).
    const auto needed = [&](int column) {
        return std::max(view.sizeHintForColumn(column), columns->sectionSizeHint(column));
    };
    int others = 0;
    for (int column = 0; column < BROWSER_COLUMN_COUNT; ++column) {
        if (column == COVERAGE_COLUMN || columns->isSectionHidden(column)) {
            continue;
        }
        const bool self_sized = column == 0 || column == BROWSER_COLUMN_COUNT - 1;
        others += self_sized ? needed(column) : columns->sectionSize(column);
    }
    const int spare = symbol_table->viewport()->width() - others;
    columns->resizeSection(COVERAGE_COLUMN, std::max(needed(COVERAGE_COLUMN), spare));
}

bool MarketDataManagerDialog::eventFilter(QObject* watched, QEvent* event) {
    if (symbol_table != nullptr && watched == symbol_table->viewport() && event->type() == QEvent::Resize) {
        tav::ui::run_guarded("Dataset browser column widths", [this] { fit_coverage_column(); });
    }
    return QDialog::eventFilter(watched, event);
}

void MarketDataManagerDialog::rebuild_filter_options() {
    const QString provider = pending_provider_filter_.value_or(provider_filter->currentText());
    const QString status = pending_status_filter_.value_or(status_filter->currentText());
    pending_provider_filter_.reset();
    pending_status_filter_.reset();
    const auto providers = provider_filter_options(library_);
    set_combo_items(*provider_filter, providers, choose_filter_text(providers, utf8(provider)));
    const auto statuses = status_filter_options(summaries_);
    set_combo_items(*status_filter, statuses, choose_filter_text(statuses, utf8(status)));
}

SummarySources MarketDataManagerDialog::summary_sources() const {
    SummarySources sources;
    sources.replay_zone = utf8(replay_timezone());
    HistoricalDataManager* manager = manager_.get();
    sources.verification = [manager](std::string_view id) { return manager->latest_verification(id); };
    sources.execution_history = manager_->execution_history();
    return sources;
}

std::vector<DatasetSummary> MarketDataManagerDialog::dataset_summaries() const {
    return providers::dataset_summaries(library_, summary_sources());
}

DatasetSummary MarketDataManagerDialog::dataset_summary(const HistoricalDatasetMetadata& entry) const {
    return providers::dataset_summary(entry, summary_sources());
}

DatasetSummary MarketDataManagerDialog::symbol_summary(const QString& symbol) const {
    return providers::symbol_summary(utf8(symbol), library_, summary_sources());
}

// --- Table ---------------------------------------------------------------------------------

DatasetBrowserFilters MarketDataManagerDialog::current_filters() const {
    DatasetBrowserFilters filters;
    filters.search = utf8(search_edit->text());
    filters.market = utf8(market_filter->currentText());
    filters.provider = utf8(provider_filter->currentText());
    filters.status = utf8(status_filter->currentText());
    return filters;
}

void MarketDataManagerDialog::populate_symbol_table() {
    const DatasetBrowserFilters filters = current_filters();
    const std::vector<std::size_t> rows = filter_summaries(summaries_, filters);
    {
        const tav::ui::WidgetUpdateBatch batch(*symbol_table, {.block_signals = true, .suspend_sorting = true});
        symbol_table->clearContents();
        symbol_table->setRowCount(static_cast<int>(rows.size()));
        int row = 0;
        for (const std::size_t index : rows) {
            const DatasetSummary& summary = summaries_[index];
            const QString symbol = qs(summary.symbol);
            const QString dataset_id = qs(summary.dataset_id);
            int column = 0;
            for (const std::string* text : column_texts(summary)) {
                auto* item = new QTableWidgetItem(qs(*text));
                item->setData(SYMBOL_ROLE, symbol);
                item->setData(DATASET_ID_ROLE, dataset_id);
                symbol_table->setItem(row, column++, item);
            }
            ++row;
        }
    }
    const bool empty = rows.empty();
    browser_empty_state->setVisible(empty);
    symbol_table->setVisible(!empty);
    if (!empty && !browser_columns_fitted_) {
        // Once, with the first rows: every column as wide as its heading and
        // texts; afterwards the widths are the user's.
        browser_columns_fitted_ = true;
        for (int column = 1; column < BROWSER_COLUMN_COUNT - 1; ++column) {
            if (column != COVERAGE_COLUMN) {
                symbol_table->resizeColumnToContents(column);
            }
        }
    }
    fit_coverage_column();
    QString status_line = qs(browser_status_line(rows.size(), summaries_.size(), filters));
    // A workspace that cannot be written keeps its library on show and says why nothing new can come.
    if (const storage::StorageValidationResult storage = repository_->storage_status(); !storage.valid) {
        if (const std::string cause = read_only_storage_text(storage.message); !cause.empty()) {
            status_line = qs(cause) + QLatin1Char(' ') + status_line;
        }
    }
    browser_status->setText(status_line);
    if (empty) {
        browser_empty_state->setText(qs(browser_empty_text(summaries_.size())));
        return;
    }
    const bool selected_shown = std::any_of(rows.begin(), rows.end(), [&](std::size_t index) {
        return qs(summaries_[index].symbol) == selected_symbol_;
    });
    if (!selected_shown) {
        selected_symbol_ = qs(summaries_[rows.front()].symbol);
    }
    if (selected_symbol_.isEmpty()) {
        return;
    }
    for (int row = 0; row < symbol_table->rowCount(); ++row) {
        for (int column = 0; column < BROWSER_COLUMN_COUNT; ++column) {
            const QTableWidgetItem* item = symbol_table->item(row, column);
            if (item != nullptr && item->text() == selected_symbol_) {
                symbol_table->selectRow(row);
                return;
            }
        }
    }
}

void MarketDataManagerDialog::on_table_selection_changed() {
    const QList<QTableWidgetItem*> selected = symbol_table->selectedItems();
    if (selected.isEmpty()) {
        return;
    }
    const QString symbol = selected.front()->data(SYMBOL_ROLE).toString();
    if (symbol.isEmpty()) {
        return;
    }
    selected_symbol_ = symbol;
    update_coverage_panel();
}

std::optional<HistoricalDatasetMetadata> MarketDataManagerDialog::selected_manager_dataset() const {
    const QList<QTableWidgetItem*> selected = symbol_table->selectedItems();
    if (selected.isEmpty()) {
        return std::nullopt;
    }
    const std::string id = utf8(selected.front()->data(DATASET_ID_ROLE).toString());
    if (id.empty()) {
        return std::nullopt;
    }
    for (const auto& entry : library_.manager_datasets) {
        if (entry.dataset_id == id) {
            return entry;
        }
    }
    return std::nullopt;
}

void MarketDataManagerDialog::apply_symbol_filters() {
    save_dataset_browser_preferences();
    populate_symbol_table();
    update_coverage_panel();
}

void MarketDataManagerDialog::reset_symbol_filters() {
    search_edit->clear();
    market_filter->setCurrentText(qs(ALL_MARKETS));
    provider_filter->setCurrentText(qs(ALL_PROVIDERS));
    status_filter->setCurrentText(qs(ALL_STATUSES));
    apply_symbol_filters();
}

// --- Selected Dataset panel ------------------------------------------------------------------

void MarketDataManagerDialog::show_coverage(const std::vector<storage::MarketDatasetInfo>& datasets) {
    std::optional<storage::MarketDatasetInfo> highlighted;
    if (!datasets.empty()) {
        highlighted = datasets.front();
    }
    coverage_grid->set_datasets(datasets, std::move(highlighted));
}

void MarketDataManagerDialog::update_coverage_panel() {
    std::optional<DatasetSummary> summary;
    // The panel shows what the table shows: a symbol the filters hide waits
    // there, unselected, until they let it back.
    bool hidden_by_filters = false;
    if (const auto entry = selected_manager_dataset()) {
        summary = dataset_summary(*entry);
    } else if (!selected_symbol_.isEmpty()) {
        hidden_by_filters = symbol_table->isHidden() || symbol_table->rowCount() == 0;
        if (!hidden_by_filters) {
            summary = symbol_summary(selected_symbol_);
        }
    }
    show_coverage(summary ? summary->datasets : std::vector<storage::MarketDatasetInfo>{});
    if (!summary) {
        coverage_context->setText(QStringLiteral("No symbol selected"));
        coverage_details->setText(
            hidden_by_filters
                ? QStringLiteral("No dataset matches the active filters. Clear the search or reset the filters to "
                                 "see %1 again.")
                      .arg(selected_symbol_)
                : QStringLiteral("Select a symbol to manage its historical data."));
        for (const InfoRow& row : INFO_ROWS) {
            info_values[QString::fromLatin1(row.label)]->setText(QString::fromLatin1(row.absent));
        }
        selected_name->setText(QStringLiteral("Not Available"));
        selected_status_badge->setText(QStringLiteral("Not Downloaded"));
        selected_status_badge->setObjectName(QStringLiteral("SelectedSymbolStatusNeutral"));
        selected_status_badge->style()->unpolish(selected_status_badge);
        selected_status_badge->style()->polish(selected_status_badge);
        set_selected_actions_enabled(false, false);
        return;
    }
    coverage_context->setText(qs(summary->symbol + " - " + summary->status));
    for (const InfoRow& row : INFO_ROWS) {
        info_values[QString::fromLatin1(row.label)]->setText(qs((*summary).*(row.field)));
    }
    selected_name->setText(qs(summary->symbol));
    selected_status_badge->setText(qs(summary->status));
    selected_status_badge->setObjectName(summary->status == "Downloaded" ? QStringLiteral("SelectedSymbolStatusSuccess")
                                                                         : QStringLiteral("SelectedSymbolStatusNeutral"));
    selected_status_badge->style()->unpolish(selected_status_badge);
    selected_status_badge->style()->polish(selected_status_badge);
    const std::size_t count = summary->datasets.size();
    coverage_details->setText(
        count != 0 ? QStringLiteral("%1 dataset record%2 available. Replay setup shows the dataset and storage-level "
                                    "choices.")
                         .arg(count)
                         .arg(count == 1 ? QString() : QStringLiteral("s"))
                   : QStringLiteral("No coverage yet. Use Download to create historical data for this symbol."));
    set_selected_actions_enabled(true, count != 0);
}

void MarketDataManagerDialog::set_selected_actions_enabled(bool enabled, bool downloaded) {
    const bool available = enabled && !selected_symbol_.isEmpty() && repository_->storage_status().valid;
    download_button->setEnabled(available);
    delete_button->setEnabled(available);
    update_button->setEnabled(available && downloaded);
    verify_button->setEnabled(available && downloaded);
    details_button->setEnabled(available && downloaded);
}

// --- Actions -------------------------------------------------------------------------------------

void MarketDataManagerDialog::add_symbol() {
    const QPointer<MarketDataManagerDialog> self(this);
    const std::optional<QString> text =
        services_.dialogs->text_input(this, QStringLiteral("Add Custom Symbol"), QStringLiteral("Enter symbol or Forex pair"));
    if (!self || !text) {
        return;
    }
    std::string normalized;
    try {
        normalized = repository_->add_symbol(utf8(*text));
    } catch (const storage::StorageUnavailableError& error) {
        show_storage_unavailable(qs(error.what()));
        return;
    } catch (const core::ValueError& error) {
        services_.notifier->information(this, QStringLiteral("Add Custom Symbol"), qs(error.what()));
        return;
    }
    refresh_symbols(qs(normalized));
    if (self) {
        emit library_changed();
    }
}

void MarketDataManagerDialog::delete_symbol(const std::optional<QString>& symbol) {
    const QPointer<MarketDataManagerDialog> self(this);
    if (!ensure_storage_ready_for_action() || !self) {
        return;
    }
    const QString given = symbol.value_or(selected_symbol_);
    if (given.trimmed().isEmpty()) {
        return;
    }
    const std::string normalized = storage::DataRepository::normalize_symbol(utf8(given));
    const QString shown = qs(normalized);
    const auto finish = [&] {
        refresh_symbols();
        if (self) {
            emit library_changed();
        }
    };
    try {
        bool downloaded = std::any_of(library_.manager_datasets.begin(), library_.manager_datasets.end(),
                                      [&](const HistoricalDatasetMetadata& entry) { return entry.symbol_id == normalized; });
        downloaded = downloaded || repository_->symbol_info(normalized).is_downloaded();
        if (!downloaded) {
            const auto custom = repository_->custom_symbols();
            if (std::find(custom.begin(), custom.end(), normalized) == custom.end()) {
                services_.notifier->information(this, QStringLiteral("Delete"),
                                                QStringLiteral("%1 is not a registered symbol.").arg(shown));
                return;
            }
            repository_->remove_symbol(normalized);
            services_.notifier->information(this, QStringLiteral("Symbol Removed"),
                                            QStringLiteral("Removed registered symbol %1.").arg(shown));
            if (self) {
                finish();
            }
            return;
        }
        const bool confirmed = services_.notifier->question_yes_no(
            this, QStringLiteral("Delete Downloaded Data"),
            QStringLiteral("%1 has downloaded historical data.\n\nDelete the downloaded data? The registered symbol "
                           "will be kept.")
                .arg(shown));
        if (!self || !confirmed) {
            return;
        }
        const int removed = manager_->delete_symbol_data(normalized);
        services_.notifier->information(
            this, QStringLiteral("Data Deleted"),
            QStringLiteral("Removed %1 file(s) for %2. The registered symbol was kept.").arg(removed).arg(shown));
        if (self) {
            finish();
        }
    } catch (const std::exception& error) {
        // Some files may be gone already: report, then show the library as it now is.
        if (!self) {
            return;
        }
        services_.notifier->critical(this, QStringLiteral("Delete Failed"), qs(sanitize_provider_message(error)));
        if (self) {
            finish();
        }
    }
}

void MarketDataManagerDialog::verify_symbol(const std::optional<QString>& symbol) {
    verify_dataset_or_symbol(selected_manager_dataset(), symbol.value_or(selected_symbol_));
}

void MarketDataManagerDialog::verify_dataset_or_symbol(const std::optional<HistoricalDatasetMetadata>& entry,
                                                       const QString& chosen) {
    const QPointer<MarketDataManagerDialog> self(this);
    if (!ensure_storage_ready_for_action() || !self) {
        return;
    }
    if (!entry && chosen.trimmed().isEmpty()) {
        services_.notifier->information(this, QStringLiteral("Verification"),
                                        QStringLiteral("Select a dataset or symbol to verify."));
        return;
    }
    bool valid = false;
    QString message;
    try {
        if (entry) {
            const VerificationResult result = manager_->verify_dataset(entry->dataset_id);
            const QString name = qs(entry->dataset_name.empty() ? entry->symbol_id : entry->dataset_name);
            valid = result.status != VerificationStatus::FAILED;
            message = valid ? QStringLiteral("%1 verification status: %2.")
                                  .arg(name, qs(providers::status_text(core::enum_text(result.status))))
                            : QStringLiteral("%1 failed verification.").arg(name);
        } else {
            valid = manager_->verify_symbol_data(utf8(chosen));
            message = valid ? QStringLiteral("%1 data is available and readable.").arg(chosen)
                            : QStringLiteral("No complete dataset was found for %1.").arg(chosen);
        }
    } catch (const std::exception& error) {
        services_.notifier->critical(this, QStringLiteral("Verification Failed"), qs(error.what()));
        return;
    }
    services_.notifier->information(
        this, valid ? QStringLiteral("Verification Complete") : QStringLiteral("Verification Failed"), message);
    if (!self) {
        return;
    }
    update_verification_table();
    refresh_repair_discovery();
    update_execution_history();
    update_statistics_panel();
    update_diagnostics_panel();
}

void MarketDataManagerDialog::show_dataset_details() {
    const QPointer<MarketDataManagerDialog> self(this);
    const DatasetSummary summary = selected_symbol_.isEmpty() ? DatasetSummary{} : symbol_summary(selected_symbol_);
    if (selected_symbol_.isEmpty() || summary.datasets.empty()) {
        services_.notifier->information(this, QStringLiteral("Dataset Details"),
                                        QStringLiteral("No downloaded datasets are available for this symbol."));
        return;
    }
    const QString symbol = qs(summary.symbol);
    QPointer<QDialog> dialog = new QDialog(this);
    dialog->setWindowTitle(QStringLiteral("Dataset Details - %1").arg(symbol));
    dialog->resize(760, 360);
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(16, 14, 16, 14);
    layout->setSpacing(10);
    auto* heading = new QLabel(QStringLiteral("%1 Dataset Details").arg(symbol));
    heading->setObjectName(QStringLiteral("StartupSectionTitle"));
    layout->addWidget(heading);
    const std::vector<DatasetDetailsRow> rows = dataset_details_rows(summary.datasets);
    auto* table = new QTableWidget(static_cast<int>(rows.size()), 8);
    table->setObjectName(QStringLiteral("DataManagerTable"));
    table->setHorizontalHeaderLabels({QStringLiteral("Type"), QStringLiteral("Resolution"), QStringLiteral("Provider"),
                                      QStringLiteral("From"), QStringLiteral("To"), QStringLiteral("Storage"),
                                      QStringLiteral("Verification"), QStringLiteral("Checksum")});
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->verticalHeader()->setVisible(false);
    table->horizontalHeader()->setStretchLastSection(true);
    int row = 0;
    for (const DatasetDetailsRow& details : rows) {
        int column = 0;
        for (const std::string* text : {&details.type, &details.resolution, &details.provider, &details.from,
                                        &details.to, &details.storage, &details.verification, &details.checksum}) {
            table->setItem(row, column++, new QTableWidgetItem(qs(*text)));
        }
        ++row;
    }
    layout->addWidget(table, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* close_button = new QPushButton(QStringLiteral("Close"));
    connect(close_button, &QPushButton::clicked, dialog, &QDialog::accept);
    buttons->addWidget(close_button);
    layout->addLayout(buttons);
    services_.dialogs->run_dialog(*dialog);
    if (!self) {
        return;
    }
    delete dialog.data();
}

}  // namespace tav::providers::ui
