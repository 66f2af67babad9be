// journal/ui/TerminalHistoryTab.cpp
#include "journal/ui/TerminalHistoryTab.hpp"

#include <algorithm>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QColor>
#include <QComboBox>
#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QItemSelectionModel>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <unordered_set>

#include "instruments/price_text.hpp"
#include "journal/AccountAnalytics.hpp"
#include "journal/ui/TerminalFormat.hpp"
#include "journal/ui/TerminalHistoryModel.hpp"
#include "journal/ui/TerminalPanel.hpp"
#include "journal/ui/TerminalPerformanceView.hpp"
#include "trading_ui/UniversalHistoryDetailsDialog.hpp"
#include "ui/ProductionUISettings.hpp"
#include "ui/TableEmptyState.hpp"
#include "ui/guarded.hpp"
#include "ui/production_ux.hpp"
#include "ui/performance/WidgetUpdateBatch.hpp"

namespace tav::journal {
namespace {

using trading::UniversalHistoryProjection;

using trading::HistoryRow;
using trading::HistoryRowPtr;

constexpr int RECORD_ID_ROLE = TerminalHistoryModel::RECORD_ID_ROLE;

QString q(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

bool before_in_history(const HistoryRowPtr& row, const trading::HistoryRowOrder& order) { return row->order < order; }

bool is_essential(int column) {
    return std::ranges::find(HISTORY_ESSENTIAL_COLUMNS, column) != HISTORY_ESSENTIAL_COLUMNS.end();
}

QComboBox* make_combo(QWidget* parent, const char* name, const char* accessible, const QStringList& items) {
    auto* combo = new QComboBox(parent);
    combo->setObjectName(name);
    combo->setAccessibleName(accessible);
    combo->addItems(items);
    return combo;
}

}  // namespace

TerminalHistoryTab::TerminalHistoryTab(TerminalPanel& panel) : panel_(panel) {
    build();
}

TerminalHistoryTab::~TerminalHistoryTab() = default;

void TerminalHistoryTab::build() {
    QWidget* page = panel_.history_page_;
    QVBoxLayout* layout = panel_.history_layout_;

    // 1. The metric bar.
    auto* metrics = new QHBoxLayout();
    metrics->setSpacing(6);
    const std::array<std::pair<const char*, const char*>, 5> titles = {{
        {"Total Trades", "closed_trade_count"},
        {"Win Rate", "win_rate"},
        {"Net P/L", "net_realized_pl"},
        {"Profit Factor", "profit_factor"},
        {"Avg Hold", ""},
    }};
    for (std::size_t index = 0; index < titles.size(); ++index) {
        auto* label = new QLabel(QString("%1\n-").arg(titles[index].first), page);
        label->setObjectName("historyMetric");
        label->setMinimumWidth(100);
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        if (const MetricDefinition* definition = find_metric_definition(titles[index].second)) {
            label->setToolTip(q(definition->definition));
        }
        metrics->addWidget(label);
        metric_labels_[index] = label;
    }
    metrics->addStretch(1);
    auto* scope = new QLabel("FILTERED RESULTS", page);
    scope->setObjectName("historyScope");
    scope->setToolTip("Performance metrics reflect the rows matching the active History filters.");
    metrics->addWidget(scope);
    layout->addLayout(metrics);

    // 2. The action row.
    auto* actions = new QHBoxLayout();
    actions->addWidget(new QLabel("Search", page));
    search_ = new QLineEdit(page);
    search_->setObjectName("history_search_filter");
    search_->setPlaceholderText("Symbol, order or position ID");
    search_->setClearButtonEnabled(true);
    search_->setAccessibleName("History search filter");
    actions->addWidget(search_, 1);
    filters_button_ = new QPushButton("Filters ▼", page);
    filters_button_->setObjectName("history_filters_button");
    filters_button_->setToolTip("Show or hide advanced history filters");
    actions->addWidget(filters_button_);
    columns_button_ = new QPushButton("Columns", page);
    columns_button_->setAccessibleName("Choose trade history columns");
    column_menu_ = new QMenu(columns_button_);
    columns_button_->setMenu(column_menu_);
    actions->addWidget(columns_button_);
    count_label_ = new QLabel("0 records", page);
    count_label_->setAccessibleName("History record count");
    actions->addWidget(count_label_);
    export_button_ = new QPushButton("Export", page);
    export_button_->setAccessibleName("Export report");
    export_button_->setToolTip("Export canonical report data (Ctrl+E)");
    export_menu_ = new QMenu(export_button_);
    for (const HistoryExportEntry& entry : HISTORY_EXPORT_ENTRIES) {
        export_menu_->addAction(q(entry.text));
    }
    QObject::connect(export_button_, &QPushButton::clicked, &guard_,
                     tav::ui::guarded("TerminalHistoryTab.export_menu", [this] { open_export_menu(); }));
    actions->addWidget(export_button_);
    layout->addLayout(actions);

    // 3. The advanced filters.
    advanced_panel_ = new QWidget(page);
    advanced_panel_->setObjectName("historyAdvancedFilters");
    auto* advanced = new QVBoxLayout(advanced_panel_);
    advanced->setContentsMargins(0, 0, 0, 0);
    auto* grid = new QGridLayout();
    period_ = make_combo(advanced_panel_, "history_date_range_filter", "History date range filter",
                         {q(PERIOD_CURRENT_SESSION), q(PERIOD_TODAY), q(PERIOD_THIS_WEEK), q(PERIOD_THIS_MONTH), "All"});
    market_ = make_combo(advanced_panel_, "history_market_filter", "History market filter", {"All"});
    symbol_ = new QLineEdit(advanced_panel_);
    symbol_->setObjectName("history_symbol_filter");
    symbol_->setAccessibleName("History symbol filter");
    symbol_->setPlaceholderText("All symbols");
    symbol_->setClearButtonEnabled(true);
    side_ = make_combo(advanced_panel_, "history_direction_filter", "History direction filter", {"All", "BUY", "SELL"});
    result_ = make_combo(advanced_panel_, "history_result_filter", "History result filter",
                         {"All", "Winners", "Losers", "Breakeven"});
    status_ = make_combo(advanced_panel_, "history_status_filter", "History status filter", {"All"});
    close_ = make_combo(advanced_panel_, "history_close_reason_filter", "History close reason filter", {"All"});
    records_ = make_combo(advanced_panel_, "history_type_filter", "History type filter",
                          {"All Records", "Completed", "Partial Closes", "Pending Events"});
    const std::array<std::pair<const char*, QWidget*>, 8> pairs = {{{"Period", period_},
                                                                     {"Market", market_},
                                                                     {"Symbol", symbol_},
                                                                     {"Side", side_},
                                                                     {"Result", result_},
                                                                     {"Status", status_},
                                                                     {"Close", close_},
                                                                     {"Records", records_}}};
    for (int index = 0; index < static_cast<int>(pairs.size()); ++index) {
        const int row = index / 4;
        const int column = (index % 4) * 2;
        grid->addWidget(new QLabel(pairs[static_cast<std::size_t>(index)].first, advanced_panel_), row, column);
        grid->addWidget(pairs[static_cast<std::size_t>(index)].second, row, column + 1);
        grid->setColumnStretch(column + 1, 1);
    }
    advanced->addLayout(grid);
    auto* clear_row = new QHBoxLayout();
    clear_row->addStretch(1);
    auto* clear = new QPushButton("Clear Filters", advanced_panel_);
    clear->setAccessibleName("Clear history filters");
    clear_row->addWidget(clear);
    advanced->addLayout(clear_row);
    advanced_panel_->hide();
    layout->addWidget(advanced_panel_);

    // 4. The table, over the model of the rows passing the filters.
    auto* table = new QTableView(panel_.history_page_);
    model_ = new TerminalHistoryModel(
        [this](const std::optional<core::UtcTime>& instant) {
            return instant ? panel_.format_time(storage::TimeValue(*instant)) : std::string();
        },
        table);
    table->setModel(model_);
    table_ = table;
    panel_.history_table_ = table;
    tav::ui::configure_production_table(*table, "history", true);
    table->setMinimumHeight(32);
    table->setObjectName("history_table");
    table->setAccessibleName("Trade history table");
    table->setToolTip("Browse completed trades, filter history, search trades and open trade details.");
    table->setMinimumHeight(120);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setContextMenuPolicy(Qt::CustomContextMenu);
    table->horizontalHeader()->setStretchLastSection(false);
    for (int column = 0; column < static_cast<int>(HISTORY_COLUMNS.size()); ++column) {
        tav::ui::set_default_column_width(*table, column, HISTORY_COLUMNS[static_cast<std::size_t>(column)].width);
        default_widths_[static_cast<std::size_t>(column)] = table->columnWidth(column);
        table->setColumnHidden(column, column >= HISTORY_DEFAULT_COLUMN_COUNT);
    }
    table->setShowGrid(false);
    table->setSortingEnabled(true);
    table->horizontalHeader()->setSortIndicatorShown(true);
    layout->addWidget(table, 1);

    for (int column = 0; column < static_cast<int>(HISTORY_COLUMNS.size()); ++column) {
        QAction* action = column_menu_->addAction(q(HISTORY_COLUMNS[static_cast<std::size_t>(column)].title));
        action->setCheckable(true);
        QObject::connect(action, &QAction::toggled, &guard_,
                         tav::ui::guarded("TerminalHistoryTab.column", [this, column](bool checked) {
                             set_column_visible(column, checked);
                         }));
        column_actions_[column] = action;
    }
    column_menu_->addSeparator();
    QAction* restore = column_menu_->addAction("Restore Recommended Columns");
    QObject::connect(restore, &QAction::triggered, &guard_,
                     tav::ui::guarded("TerminalHistoryTab.restore_columns", [this] { restore_recommended_columns(); }));
    QObject::connect(column_menu_, &QMenu::aboutToShow, &guard_,
                     tav::ui::guarded("TerminalHistoryTab.column_menu", [this] { sync_column_menu(); }));

    // The panel restores the saved layout and binds the table for saving
    // (with every table of the panel); the essential columns are re-asserted
    // on every fill and whenever the column menu opens.
    panel_.preference_tables_.emplace_back(HISTORY_SETTINGS_ID, table);
    sync_column_menu();

    // Signals.
    const auto refilter = [this] { refill(); };
    QObject::connect(search_, &QLineEdit::textChanged, &guard_, tav::ui::guarded("TerminalHistoryTab.search", refilter));
    QObject::connect(symbol_, &QLineEdit::textChanged, &guard_, tav::ui::guarded("TerminalHistoryTab.symbol", refilter));
    for (QComboBox* combo : {period_, market_, side_, result_, status_, close_, records_}) {
        QObject::connect(combo, &QComboBox::currentIndexChanged, &guard_,
                         tav::ui::guarded("TerminalHistoryTab.filter", refilter));
    }
    QObject::connect(filters_button_, &QPushButton::clicked, &guard_,
                     tav::ui::guarded("TerminalHistoryTab.toggle", [this] { toggle_advanced_filters(); }));
    QObject::connect(clear, &QPushButton::clicked, &guard_,
                     tav::ui::guarded("TerminalHistoryTab.clear", [this] { clear_filters(); }));
    QObject::connect(table->selectionModel(), &QItemSelectionModel::selectionChanged, &guard_,
                     tav::ui::guarded("TerminalHistoryTab.selection", [this] {
                         if (changing_rows_) {
                             return;
                         }
                         const QModelIndex current = table_->currentIndex();
                         if (!current.isValid()) {
                             return;
                         }
                         const std::string id = record_id_at(current.row());
                         panel_.history_record_id_ = id.empty() ? std::nullopt : std::optional<std::string>(id);
                     }));
    QObject::connect(table, &QTableView::doubleClicked, &guard_,
                     tav::ui::guarded("TerminalHistoryTab.details",
                                      [this](const QModelIndex& index) { request_details(index.row()); }));
    QObject::connect(table, &QWidget::customContextMenuRequested, &guard_,
                     tav::ui::guarded("TerminalHistoryTab.context_menu",
                                 [this](const QPoint& position) { context_menu_requested(position); }));
    update_filter_button();
}

// ---- filters ------------------------------------------------------------------------

TerminalHistoryFilter TerminalHistoryTab::filter() const {
    TerminalHistoryFilter values;
    values.period = period_->currentText().toStdString();
    values.market = market_->currentText().toStdString();
    values.symbol = symbol_->text().toStdString();
    values.side = side_->currentText().toStdString();
    values.result = result_->currentText().toStdString();
    values.status = status_->currentText().toStdString();
    values.close_reason = close_->currentText().toStdString();
    values.records = records_->currentText().toStdString();
    values.search = search_->text().toStdString();
    return values;
}

std::vector<std::pair<std::string, std::string>> TerminalHistoryTab::filter_texts() const {
    const TerminalHistoryFilter values = filter();
    return {{"history_type", values.records}, {"market", values.market},
            {"symbol", values.symbol},        {"direction", values.side},
            {"result", values.result},        {"status", values.status},
            {"close_reason", values.close_reason}, {"date_range", values.period},
            {"search", values.search}};
}

std::size_t TerminalHistoryTab::active_filter_count() const {
    return history_active_filter_count(filter());
}

std::vector<const UniversalHistoryProjection*> TerminalHistoryTab::filtered_rows() const {
    const TerminalHistoryRowFilter tests(filter(), reference(), &session_ids_);
    std::vector<const UniversalHistoryProjection*> rows;
    for (const HistoryRowPtr& row : panel_.history_rows_) {
        if (tests.passes(row->value)) rows.push_back(&row->value);
    }
    return rows;
}

std::vector<const UniversalHistoryProjection*> TerminalHistoryTab::shown_rows() const {
    std::vector<const UniversalHistoryProjection*> rows;
    rows.reserve(model_->shown().size());
    for (const HistoryRow* row : model_->shown()) rows.push_back(&row->value);
    return rows;
}

std::string TerminalHistoryTab::record_id_at(int row) const {
    const HistoryRow* shown = model_->row_at(row);
    return shown == nullptr ? std::string() : shown->value.record_id;
}

void TerminalHistoryTab::update_filter_button() {
    const std::size_t count = active_filter_count();
    filters_button_->setText(q(history_filter_button_text(count, expanded_)));
    filters_button_->setAccessibleName(q(history_filter_button_accessible_name(count, expanded_)));
}

void TerminalHistoryTab::toggle_advanced_filters() {
    expanded_ = !expanded_;
    advanced_panel_->setVisible(expanded_);
    update_filter_button();
}

void TerminalHistoryTab::clear_filters() {
    for (QComboBox* combo : {records_, market_, side_, result_, status_, close_}) {
        const QSignalBlocker blocker(combo);
        combo->setCurrentIndex(0);
    }
    for (QLineEdit* edit : {symbol_, search_}) {
        const QSignalBlocker blocker(edit);
        edit->clear();
    }
    {
        const QSignalBlocker blocker(period_);
        period_->setCurrentText(panel_.session_trade_ids_.empty() ? QString("All") : q(PERIOD_CURRENT_SESSION));
    }
    refill();
}

void TerminalHistoryTab::focus_search() {
    panel_.tabs_->setCurrentWidget(panel_.history_page_);
    search_->setFocus(Qt::ShortcutFocusReason);
    search_->selectAll();
}

bool TerminalHistoryTab::sync_options() {
    bool fell_back = false;
    const auto rebuild = [&fell_back](QComboBox* combo, const ValueCounts& values) {
        const QSignalBlocker blocker(combo);
        const QString previous = combo->currentText();
        combo->clear();
        combo->addItem("All");
        for (const auto& [value, count] : values) {
            combo->addItem(QString::fromStdString(value));
        }
        const int index = combo->findText(previous);
        combo->setCurrentIndex(index >= 0 ? index : 0);
        fell_back = fell_back || index < 0;
    };
    rebuild(market_, markets_);
    rebuild(status_, statuses_);
    rebuild(close_, reasons_);
    return fell_back;
}

// ---- the stored rows ------------------------------------------------------------

namespace {

// Counts a value in; true when it is new.
bool history_count_in(std::map<std::string, std::size_t, std::less<>>& counts, const std::string& value) {
    return ++counts[value] == 1;
}

// Counts a value out; true when it is gone.
bool history_count_out(std::map<std::string, std::size_t, std::less<>>& counts, const std::string& value) {
    const auto found = counts.find(value);
    if (found == counts.end()) return false;
    if (--found->second > 0) return false;
    counts.erase(found);
    return true;
}

}  // namespace

bool TerminalHistoryTab::store(const HistoryRowPtr& row) {
    const UniversalHistoryProjection& value = row->value;
    auto& rows = panel_.history_rows_;
    rows.insert(std::upper_bound(rows.begin(), rows.end(), row->order,
                                 [](const trading::HistoryRowOrder& order, const HistoryRowPtr& held) {
                                     return order < held->order;
                                 }),
                row);
    panel_.history_by_id_.emplace(value.record_id, row.get());
    if (value.event_at && !reference_stale_ && (!reference_ || *value.event_at > *reference_)) {
        reference_ = value.event_at;
    }
    for (const std::optional<std::string>* id : {&value.trade_id, &value.parent_trade_id}) {
        if (*id) rows_of_trade_[**id].push_back(row.get());
    }
    bool changed = false;
    if (!value.market.empty()) changed = history_count_in(markets_, value.market) || changed;
    if (!value.status.empty()) changed = history_count_in(statuses_, value.status) || changed;
    changed = history_count_in(reasons_, history_close_reason_text(value.close_reason)) || changed;
    panel_.performance_view_state_->row_stored(*row);
    return changed;
}

bool TerminalHistoryTab::unstore(const HistoryRowPtr& row) {
    const UniversalHistoryProjection& value = row->value;
    auto& rows = panel_.history_rows_;
    const auto at = std::lower_bound(rows.begin(), rows.end(), row->order, before_in_history);
    if (at == rows.end() || at->get() != row.get()) return false;
    panel_.history_by_id_.erase(value.record_id);
    if (value.event_at && value.event_at == reference_) reference_stale_ = true;
    for (const std::optional<std::string>* id : {&value.trade_id, &value.parent_trade_id}) {
        if (!*id) continue;
        const auto found = rows_of_trade_.find(**id);
        if (found == rows_of_trade_.end()) continue;
        std::erase(found->second, row.get());
        if (found->second.empty()) {
            rows_of_trade_.erase(found);
        } else if (found->first.data() == (*id)->data()) {
            // The key was this row's text: another row of the trade holds it now.
            std::vector<const HistoryRow*> rows = std::move(found->second);
            rows_of_trade_.erase(found);
            const HistoryRow* holder = rows.front();
            const std::string& text =
                holder->value.trade_id == **id ? *holder->value.trade_id : *holder->value.parent_trade_id;
            rows_of_trade_.emplace(text, std::move(rows));
        }
    }
    bool changed = false;
    if (!value.market.empty()) changed = history_count_out(markets_, value.market) || changed;
    if (!value.status.empty()) changed = history_count_out(statuses_, value.status) || changed;
    changed = history_count_out(reasons_, history_close_reason_text(value.close_reason)) || changed;
    rows.erase(at);
    panel_.performance_view_state_->rows_taken_out();
    return changed;
}

void TerminalHistoryTab::clear_store() {
    panel_.performance_view_state_->rows_taken_out();
    panel_.history_rows_.clear();
    panel_.history_by_id_.clear();
    reference_.reset();
    reference_stale_ = false;
    rows_of_trade_.clear();
    markets_.clear();
    statuses_.clear();
    reasons_.clear();
}

std::optional<core::UtcTime> TerminalHistoryTab::reference() const {
    if (reference_stale_) {
        reference_.reset();
        for (const HistoryRowPtr& row : panel_.history_rows_) {
            const auto& at = row->value.event_at;
            if (at && (!reference_ || *at > *reference_)) reference_ = at;
        }
        reference_stale_ = false;
    }
    return reference_;
}

// ---- the fill -----------------------------------------------------------------------

void TerminalHistoryTab::fill(const std::vector<UniversalHistoryProjection>& history) {
    std::vector<HistoryRowPtr> rows;
    rows.reserve(history.size());
    std::unordered_set<std::string_view> seen;
    for (std::size_t i = 0; i < history.size(); ++i) {
        if (!seen.insert(history[i].record_id).second) continue;
        rows.push_back(std::make_shared<const HistoryRow>(HistoryRow{history[i], {0, i, 0}}));
    }
    update(rows, nullptr, {}, true);
}

void TerminalHistoryTab::update(const std::vector<HistoryRowPtr>& rows, const trading::HistoryRowChanges* changes,
                                const std::vector<std::string>& new_session_ids, bool session_ids_replaced) {
    const std::vector<std::string>& session = panel_.session_trade_ids_;
    const bool session_was_empty = session_ids_.empty();
    if (session_ids_replaced) {
        session_ids_ = std::unordered_set<std::string>(session.begin(), session.end());
    } else {
        session_ids_.insert(new_session_ids.begin(), new_session_ids.end());
    }
    const bool followed = changes != nullptr && !changes->reset && changes->sequence == sequence_ + 1 &&
                          !session_ids_replaced && tests_.has_value();
    if (changes != nullptr) sequence_ = changes->sequence;
    if (!followed) {
        {
            // The table lets go of the rows before they go.
            const QSignalBlocker blocker(table_->selectionModel());
            changing_rows_ = true;
            model_->set_rows({});
            changing_rows_ = false;
        }
        clear_store();
        panel_.history_rows_.reserve(rows.size());
        panel_.history_by_id_.reserve(rows.size());
        for (const HistoryRowPtr& row : rows) (void)store(row);
        sync_options();
        refill();
        return;
    }

    // The changes, row by row.
    const TerminalHistoryFilter values = filter();
    bool lists_changed = false;
    bool shown_row_left = false;
    {
        const QSignalBlocker blocker(table_->selectionModel());
        changing_rows_ = true;
        for (const HistoryRowPtr& row : changes->removed) {
            shown_row_left = model_->remove(row.get()) || shown_row_left;
            lists_changed = unstore(row) || lists_changed;
        }
        changing_rows_ = false;
    }
    for (const HistoryRowPtr& row : changes->added) lists_changed = store(row) || lists_changed;
    // What moves every row's test: a list whose selection went away, a
    // Period window that moved, the session's first trade ids.
    const bool refilter = (lists_changed && sync_options()) ||
                          TerminalHistoryRowFilter::window_key(values, reference()) != window_key_ ||
                          (session_was_empty && !session_ids_.empty() && values.period == PERIOD_CURRENT_SESSION);
    if (refilter) {
        refill();
        return;
    }
    tests_.emplace(values, reference(), &session_ids_);
    {
        changing_rows_ = true;
        for (const HistoryRowPtr& row : changes->added) show_if_passing(row.get());
        // Rows of a trade that joined the session now pass.
        if (tests_->keeps_session()) {
            for (const std::string& id : new_session_ids) {
                const auto found = rows_of_trade_.find(id);
                if (found == rows_of_trade_.end()) continue;
                for (const HistoryRow* row : found->second) {
                    if (model_->row_of(row) < 0) show_if_passing(row);
                }
            }
        }
        changing_rows_ = false;
    }
    if (shown_row_left) recount_shown();
    finish_fill();
}

void TerminalHistoryTab::show_if_passing(const HistoryRow* row) {
    if (!tests_->passes(row->value)) return;
    (void)model_->insert(row);
    shown_summary_.add(row->value);
    const UniversalHistoryProjection& value = row->value;
    if (value.record_type == trading::HISTORY_RECORD_POSITION_CLOSE && value.opened_at) {
        const auto close = history_close_instant(value);
        if (close && *close >= *value.opened_at) {
            hold_microseconds_ += (*close - *value.opened_at).count();
            ++hold_count_;
        }
    }
}

void TerminalHistoryTab::recount_shown() {
    shown_summary_ = PerformanceAccumulator();
    hold_microseconds_ = 0;
    hold_count_ = 0;
    for (const HistoryRow* row : model_->shown()) {
        shown_summary_.add(row->value);
        const UniversalHistoryProjection& value = row->value;
        if (value.record_type != trading::HISTORY_RECORD_POSITION_CLOSE || !value.opened_at) continue;
        const auto close = history_close_instant(value);
        if (!close || *close < *value.opened_at) continue;
        hold_microseconds_ += (*close - *value.opened_at).count();
        ++hold_count_;
    }
}

void TerminalHistoryTab::widen_columns_to_texts(QTableView& table) {
    // Money like "USD -1,800.00" and "Unavailable" are wider than the first
    // widths allow. A column the program left at its default or wider (in this
    // run or in a saved layout) grows with its texts; only a column the user
    // made narrower than its default keeps its width. The texts measured are
    // those of the rows in view (of the first rows while the table is not
    // shown), so that a long history costs what is on screen.
    constexpr int WIDEST_FITTED_COLUMN = 260;
    constexpr int MEASURED_ROWS = 40;
    const int rows = model_->rowCount();
    if (rows == 0) return;
    int top = 0;
    int bottom = std::min(rows, MEASURED_ROWS) - 1;
    if (table.isVisible()) {
        top = std::max(0, table.rowAt(0));
        const int last = table.rowAt(table.viewport()->height() - 1);
        bottom = std::min(last < 0 ? rows - 1 : last, top + MEASURED_ROWS - 1);
    }
    const QHeaderView* header = table.horizontalHeader();
    for (int column = 0; column < model_->columnCount() && column < static_cast<int>(default_widths_.size()); ++column) {
        const int width = table.columnWidth(column);
        if (table.isColumnHidden(column) || width < default_widths_[static_cast<std::size_t>(column)]) continue;
        int contents = 0;
        for (int row = top; row <= bottom; ++row) {
            contents = std::max(contents, table.sizeHintForIndex(model_->index(row, column)).width());
        }
        const int needed = std::min(std::max(contents, header->sectionSizeHint(column)), WIDEST_FITTED_COLUMN);
        if (needed > width) table.setColumnWidth(column, needed);
    }
}

void TerminalHistoryTab::refill() {
    sync_column_menu();
    const TerminalHistoryFilter values = filter();
    tests_.emplace(values, reference(), &session_ids_);
    window_key_ = TerminalHistoryRowFilter::window_key(values, reference());
    std::vector<const HistoryRow*> rows;
    rows.reserve(panel_.history_rows_.size());
    for (const HistoryRowPtr& row : panel_.history_rows_) {
        if (tests_->passes(row->value)) rows.push_back(row.get());
    }
    {
        // The rebuild must not overwrite the remembered row.
        const QSignalBlocker blocker(table_->selectionModel());
        changing_rows_ = true;
        table_->clearSelection();
        model_->set_rows(std::move(rows));
        changing_rows_ = false;
    }
    recount_shown();
    finish_fill();
}

void TerminalHistoryTab::finish_fill() {
    window_key_ = TerminalHistoryRowFilter::window_key(filter(), reference());
    widen_columns_to_texts(*table_);
    if (panel_.history_record_id_) {
        const auto found = panel_.history_by_id_.find(*panel_.history_record_id_);
        const int row = found == panel_.history_by_id_.end() ? -1 : model_->row_of(found->second);
        const QModelIndex current = table_->currentIndex();
        if (row >= 0 && !(current.isValid() && current.row() == row &&
                          table_->selectionModel()->isRowSelected(row, {}))) {
            const QSignalBlocker blocker(table_->selectionModel());
            table_->setCurrentIndex(model_->index(row, 0));
            table_->selectRow(row);
        }
    }
    const std::size_t shown = model_->shown().size();
    const std::size_t all = panel_.history_rows_.size();
    count_label_->setText(QString("%1 of %2 records").arg(shown).arg(all));
    if (tav::ui::TableEmptyState* empty = panel_.empty_state("history")) {
        if (shown > 0) {
            empty->hide();
        } else if (all > 0) {
            empty->show("No trades match the current filters.", "Clear or adjust the filters to view more records.");
        } else {
            empty->show("No completed trades yet", "Closed trades will appear here automatically.");
        }
    }
    update_filter_button();
    panel_.fill_performance_table();
}

PerformanceSummary TerminalHistoryTab::summary() const { return shown_summary_.summary(); }

void TerminalHistoryTab::fill_metric_bar() {
    const PerformanceSummary summary = shown_summary_.summary();
    panel_.performance_summary_ = summary;
    const auto ratio = [](const std::optional<core::Decimal>& value, const char* suffix) -> std::string {
        if (!value) {
            return "—";
        }
        try {
            return value->quantize(-2).to_string() + suffix;
        } catch (const std::exception&) {
            return "—";
        }
    };
    const auto set = [this](std::size_t index, const char* title, const std::string& value) {
        metric_labels_[index]->setText(QString("%1\n%2").arg(title, QString::fromStdString(value)));
    };
    set(0, "Total Trades", std::to_string(summary.closed_trade_count));
    set(1, "Win Rate", ratio(summary.win_rate, "%"));
    set(2, "Net P/L", summary.net_realized_pl ? panel_.format_money(*summary.net_realized_pl) : std::string("—"));
    const int sign = summary.net_realized_pl ? summary.net_realized_pl->sign() : 0;
    metric_labels_[2]->setStyleSheet(
        QString("color: %1;").arg(sign > 0 ? HISTORY_POSITIVE : (sign < 0 ? HISTORY_NEGATIVE : HISTORY_NEUTRAL)));
    set(3, "Profit Factor", ratio(summary.profit_factor, ""));
    std::string hold = "Unavailable";
    if (hold_count_ > 0) {
        const core::UtcTime start{};
        hold = history_duration_cell_text(start, start + core::Microseconds(hold_microseconds_ / hold_count_));
    }
    set(4, "Avg Hold", hold);
}

// ---- columns ------------------------------------------------------------------------

void TerminalHistoryTab::sync_column_menu() {
    QTableView& table = *table_;
    for (const int essential : HISTORY_ESSENTIAL_COLUMNS) {
        table.setColumnHidden(essential, false);
    }
    for (const auto& [column, action] : column_actions_) {
        const QSignalBlocker blocker(action);
        action->setChecked(!table.isColumnHidden(column));
        action->setEnabled(!is_essential(column));
    }
}

void TerminalHistoryTab::save_layout() {
    panel_.settings_->save_table(HISTORY_SETTINGS_ID, *table_);
}

void TerminalHistoryTab::set_column_visible(int column, bool visible) {
    QTableView& table = *table_;
    table.setColumnHidden(column, !visible && !is_essential(column));
    for (const int essential : HISTORY_ESSENTIAL_COLUMNS) {
        table.setColumnHidden(essential, false);
    }
    sync_column_menu();
    save_layout();
}

void TerminalHistoryTab::restore_recommended_columns() {
    QTableView& table = *table_;
    QHeaderView* header = table.horizontalHeader();
    for (int column = 0; column < static_cast<int>(HISTORY_COLUMNS.size()); ++column) {
        table.setColumnHidden(column, column >= HISTORY_DEFAULT_COLUMN_COUNT);
        tav::ui::set_default_column_width(table, column, HISTORY_COLUMNS[static_cast<std::size_t>(column)].width);
        const int visual = header->visualIndex(column);
        if (visual != column) {
            header->moveSection(visual, column);
        }
    }
    for (const int essential : HISTORY_ESSENTIAL_COLUMNS) {
        table.setColumnHidden(essential, false);
    }
    sync_column_menu();
    save_layout();
}

// ---- details, menu and export -------------------------------------------------------

const UniversalHistoryProjection* TerminalHistoryTab::find_row(const std::string& record_id) const {
    const auto found = panel_.history_by_id_.find(record_id);
    return found == panel_.history_by_id_.end() ? nullptr : &found->second->value;
}

void TerminalHistoryTab::request_details(int row) {
    const UniversalHistoryProjection* record = find_row(record_id_at(row));
    if (record == nullptr) {
        if (panel_.warning_runner_) {
            panel_.warning_runner_(&panel_, "History Details", "History record is no longer available.");
        } else {
            QMessageBox::warning(panel_.history_page_, "History Details", "History record is no longer available.");
        }
        return;
    }
    const UniversalHistoryProjection copy = *record;
    trading_ui::UniversalHistoryDetailsDialog dialog(
        copy, [copy](const core::Decimal& value) { return TerminalHistoryModel::price_text(copy, value); },
        [copy](const core::Decimal& value) { return TerminalHistoryModel::money_text(copy, value); },
        panel_.history_page_);
    if (panel_.dialog_runner_) {
        panel_.dialog_runner_(dialog);
    } else {
        dialog.exec();
    }
}

std::vector<int> TerminalHistoryTab::selected_rows() const {
    std::vector<int> rows;
    for (const QModelIndex& index : table_->selectionModel()->selectedRows()) rows.push_back(index.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

std::vector<std::string> TerminalHistoryTab::selected_record_ids() const {
    std::vector<std::string> ids;
    for (const int row : selected_rows()) ids.push_back(record_id_at(row));
    return ids;
}

void TerminalHistoryTab::context_menu_requested(const QPoint& position) {
    QTableView& table = *table_;
    const QModelIndex clicked = table.indexAt(position);
    if (!clicked.isValid()) {
        return;
    }
    const int row = clicked.row();
    table.setCurrentIndex(clicked);
    table.selectRow(row);
    const std::string record_id = record_id_at(row);
    const UniversalHistoryProjection* record = find_row(record_id);
    const QString order = record == nullptr || record->order_number.empty()
                              ? QString("Unassigned")
                              : QString::fromStdString(record->order_number);
    const QString symbol = record == nullptr ? QString() : QString::fromStdString(record->symbol);

    QMenu menu(&table);
    QAction* details = menu.addAction("View Details");
    QAction* copy_row = menu.addAction("Copy Selected Row");
    QAction* copy_order = menu.addAction("Copy Order Number");
    QAction* copy_symbol = menu.addAction("Copy Symbol");
    menu.addSeparator();
    QAction* export_selected = menu.addAction("Export Selected");
    export_selected->setEnabled(static_cast<bool>(panel_.options_.report_export_callback));
    QAction* select_all = menu.addAction("Select All");
    const QPoint global = table.viewport()->mapToGlobal(position);
    QAction* chosen = panel_.menu_runner_ ? panel_.menu_runner_(menu, global) : menu.exec(global);
    if (chosen == nullptr) {
        return;
    }
    if (chosen == details) {
        request_details(row);
    } else if (chosen == copy_row) {
        QStringList lines;
        for (const int index : selected_rows()) {
            QStringList cells;
            for (int column = 0; column < model_->columnCount(); ++column) {
                if (!table.isColumnHidden(column)) {
                    cells << model_->data(model_->index(index, column), Qt::DisplayRole).toString();
                }
            }
            lines << cells.join('\t');
        }
        QApplication::clipboard()->setText(lines.join('\n'));
    } else if (chosen == copy_order) {
        QApplication::clipboard()->setText(order);
    } else if (chosen == copy_symbol) {
        QApplication::clipboard()->setText(symbol);
    } else if (chosen == export_selected && export_selected->isEnabled()) {
        std::vector<std::string> ids = selected_record_ids();
        if (ids.empty()) {
            ids.push_back(record_id);
        }
        panel_.options_.report_export_callback("history", "selected_history", ids);
    } else if (chosen == select_all) {
        table.selectAll();
    }
}

void TerminalHistoryTab::open_export_menu() {
    const QPoint global = export_button_->mapToGlobal(QPoint(0, export_button_->height()));
    QAction* chosen = panel_.menu_runner_ ? panel_.menu_runner_(*export_menu_, global) : export_menu_->exec(global);
    const QList<QAction*> entries = export_menu_->actions();
    const auto index = entries.indexOf(chosen);
    if (chosen != nullptr && index >= 0 && index < static_cast<qsizetype>(HISTORY_EXPORT_ENTRIES.size())) {
        const HistoryExportEntry& entry = HISTORY_EXPORT_ENTRIES[static_cast<std::size_t>(index)];
        request_export(entry.kind, entry.scope);
    }
}

void TerminalHistoryTab::request_export(std::string_view kind, std::string_view scope) {
    if (!panel_.options_.report_export_callback) {
        return;
    }
    std::vector<std::string> ids;
    if (scope == "filtered_history") {
        ids.reserve(model_->shown().size());
        for (const HistoryRow* row : model_->shown()) {
            ids.push_back(row->value.record_id);
        }
    } else if (scope == "all_history") {
        ids.reserve(panel_.history_rows_.size());
        for (const HistoryRowPtr& row : panel_.history_rows_) {
            ids.push_back(row->value.record_id);
        }
    } else {
        ids = panel_.performance_scope_record_ids();
    }
    panel_.options_.report_export_callback(std::string(kind), std::string(scope), ids);
}

}  // namespace tav::journal
