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
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <unordered_set>

#include "instruments/price_text.hpp"
#include "journal/AccountAnalytics.hpp"
#include "journal/ui/TerminalFormat.hpp"
#include "journal/ui/TerminalPanel.hpp"
#include "trading/TradeLevelMetrics.hpp"
#include "trading_ui/UniversalHistoryDetailsDialog.hpp"
#include "ui/ProductionUISettings.hpp"
#include "ui/TableEmptyState.hpp"
#include "ui/guarded.hpp"
#include "ui/production_ux.hpp"
#include "ui/performance/WidgetUpdateBatch.hpp"

namespace tav::journal {
namespace {

using trading::UniversalHistoryProjection;

constexpr int RECORD_ID_ROLE = Qt::UserRole;
constexpr int SORT_KEY_ROLE = SortableTableItem::SORT_KEY_ROLE;
constexpr const char* UNAVAILABLE = "Unavailable";

QString q(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QVariant decimal_key(const std::optional<core::Decimal>& value) {
    if (!value) {
        return -std::numeric_limits<double>::infinity();
    }
    const double number = value->to_double();
    return std::isfinite(number) ? number : -std::numeric_limits<double>::infinity();
}

QVariant instant_key(const std::optional<core::UtcTime>& instant) {
    return instant ? static_cast<qlonglong>(instant->time_since_epoch().count())
                   : std::numeric_limits<qlonglong>::min();
}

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

std::optional<core::Decimal> charges_value(const UniversalHistoryProjection& row) {
    if (row.charges) {
        return row.charges;
    }
    std::optional<core::Decimal> sum;
    for (const auto& part : {row.taxes, row.fees, row.financing, row.swap}) {
        if (part) {
            sum = sum.value_or(core::Decimal{}) + *part;
        }
    }
    return sum;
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

    // 4. The table.
    QStringList headers;
    for (const HistoryColumn& column : HISTORY_COLUMNS) {
        headers << q(column.title);
    }
    QTableWidget* table = panel_.build_table(headers, "history", true);
    panel_.history_table_ = table;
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
    QObject::connect(table, &QTableWidget::itemSelectionChanged, &guard_,
                     tav::ui::guarded("TerminalHistoryTab.selection", [this] {
                         const QTableWidgetItem* current = panel_.history_table_->currentItem();
                         if (current == nullptr) {
                             return;
                         }
                         const std::string id = current->data(RECORD_ID_ROLE).toString().toStdString();
                         panel_.history_record_id_ = id.empty() ? std::nullopt : std::optional<std::string>(id);
                     }));
    QObject::connect(table, &QTableWidget::cellDoubleClicked, &guard_,
                     tav::ui::guarded("TerminalHistoryTab.details", [this](int row, int) { request_details(row); }));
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
    return filter_terminal_history(panel_.all_history_projections_, filter(), panel_.session_trade_ids_);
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

void TerminalHistoryTab::sync_options() {
    std::set<std::string> markets;
    std::set<std::string> statuses;
    std::set<std::string> reasons;
    for (const auto& row : panel_.all_history_projections_) {
        if (!row.market.empty()) {
            markets.insert(row.market);
        }
        if (!row.status.empty()) {
            statuses.insert(row.status);
        }
        reasons.insert(history_close_reason_text(row.close_reason));
    }
    const auto rebuild = [](QComboBox* combo, const std::set<std::string>& values) {
        const QSignalBlocker blocker(combo);
        const QString previous = combo->currentText();
        combo->clear();
        combo->addItem("All");
        for (const std::string& value : values) {
            combo->addItem(QString::fromStdString(value));
        }
        const int index = combo->findText(previous);
        combo->setCurrentIndex(index >= 0 ? index : 0);
    };
    rebuild(market_, markets);
    rebuild(status_, statuses);
    rebuild(close_, reasons);
}

// ---- the fill -----------------------------------------------------------------------

void TerminalHistoryTab::fill(const std::vector<UniversalHistoryProjection>& history) {
    std::vector<UniversalHistoryProjection> unique;
    unique.reserve(history.size());
    std::unordered_set<std::string> seen;
    for (const auto& row : history) {
        if (seen.insert(row.record_id).second) {
            unique.push_back(row);
        }
    }
    panel_.all_history_projections_ = std::move(unique);
    sync_options();
    refill();
}

void TerminalHistoryTab::widen_columns_to_texts(QTableWidget& table) {
    // Money like "USD -1,800.00" and "Unavailable" are wider than the first
    // widths allow. A column the program left at its default or wider (in this
    // run or in a saved layout) grows with its texts; only a column the user
    // made narrower than its default keeps its width.
    constexpr int WIDEST_FITTED_COLUMN = 260;
    if (table.rowCount() == 0) return;
    const QHeaderView* header = table.horizontalHeader();
    for (int column = 0; column < table.columnCount() && column < static_cast<int>(default_widths_.size()); ++column) {
        const int width = table.columnWidth(column);
        if (table.isColumnHidden(column) || width < default_widths_[static_cast<std::size_t>(column)]) continue;
        const int contents = static_cast<const QAbstractItemView&>(table).sizeHintForColumn(column);
        const int needed = std::min(std::max(contents, header->sectionSizeHint(column)), WIDEST_FITTED_COLUMN);
        if (needed > width) table.setColumnWidth(column, needed);
    }
}

void TerminalHistoryTab::refill() {
    QTableWidget& table = *panel_.history_table_;
    const std::vector<const UniversalHistoryProjection*> rows = filtered_rows();
    sync_column_menu();
    {
        // Signals stay blocked: the rebuild must not overwrite the remembered row.
        const tav::ui::WidgetUpdateBatch batch(table, tav::ui::WidgetBatchOptions{.block_signals = true, .suspend_sorting = true});
        table.clearSelection();
        table.setRowCount(static_cast<int>(rows.size()));
        for (int index = 0; index < static_cast<int>(rows.size()); ++index) {
            write_row(index, *rows[static_cast<std::size_t>(index)]);
        }
    }
    widen_columns_to_texts(table);
    if (panel_.history_record_id_) {
        const QString wanted = QString::fromStdString(*panel_.history_record_id_);
        for (int row = 0; row < table.rowCount(); ++row) {
            const QTableWidgetItem* item = table.item(row, 0);
            if (item != nullptr && item->data(RECORD_ID_ROLE).toString() == wanted) {
                table.setCurrentCell(row, 0);
                table.selectRow(row);
                break;
            }
        }
    }
    count_label_->setText(QString("%1 of %2 records").arg(rows.size()).arg(panel_.all_history_projections_.size()));
    if (tav::ui::TableEmptyState* empty = panel_.empty_state("history")) {
        if (!rows.empty()) {
            empty->hide();
        } else if (!panel_.all_history_projections_.empty()) {
            empty->show("No trades match the current filters.", "Clear or adjust the filters to view more records.");
        } else {
            empty->show("No completed trades yet", "Closed trades will appear here automatically.");
        }
    }
    update_filter_button();
    panel_.fill_performance_table();
}

std::string TerminalHistoryTab::time_text(const std::optional<core::UtcTime>& instant) const {
    if (!instant) {
        return UNAVAILABLE;
    }
    std::string text = panel_.format_time(storage::TimeValue(*instant));
    return text.empty() ? std::string(UNAVAILABLE) : text;
}

std::string TerminalHistoryTab::price_text(const UniversalHistoryProjection& row,
                                           const std::optional<core::Decimal>& value) {
    if (!value) {
        return UNAVAILABLE;
    }
    try {
        return value->quantize(-std::clamp(row.price_precision, 0, 12)).to_string();
    } catch (const std::exception&) {
        return UNAVAILABLE;
    }
}

std::string TerminalHistoryTab::money_text(const UniversalHistoryProjection& row,
                                           const std::optional<core::Decimal>& value) const {
    if (!value) {
        return UNAVAILABLE;
    }
    try {
        return instruments::format_account_money(*value, row.account_currency);
    } catch (const std::exception&) {
        return UNAVAILABLE;
    }
}

void TerminalHistoryTab::write_row(int table_row, const UniversalHistoryProjection& row) {
    QTableWidget& table = *panel_.history_table_;
    const QString record_id = QString::fromStdString(row.record_id);
    const std::string open_text = time_text(row.opened_at);
    const std::optional<core::UtcTime> close_instant = history_close_instant(row);
    const std::string close_text = time_text(close_instant);
    const std::string reason_text = history_close_reason_text(row.close_reason);
    const std::string net_text = money_text(row, row.net_pl);
    const std::string order_text = row.order_number.empty() ? std::string("Unassigned") : row.order_number;
    const std::string position_id = history_visible_position_id(row);
    const QString tooltip = QString("Order: %1\nOpen: %2\nClose: %3\nClose reason: %4\nNet P/L: %5")
                                .arg(QString::fromStdString(order_text), QString::fromStdString(open_text),
                                     QString::fromStdString(close_text), QString::fromStdString(reason_text),
                                     QString::fromStdString(net_text));
    const auto sign_colour = [](const std::optional<core::Decimal>& value) {
        const int sign = value->sign();
        return QColor(sign > 0 ? HISTORY_POSITIVE : (sign < 0 ? HISTORY_NEGATIVE : HISTORY_NEUTRAL));
    };

    std::string side = row.side;
    std::ranges::transform(side, side.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    const std::string r_text = row.r_multiple ? trading::r_multiple_text(*row.r_multiple) : std::string(UNAVAILABLE);
    std::string net_cell = net_text;
    if (row.net_pl && row.net_pl->sign() > 0) {
        net_cell = "+" + net_cell;
    }

    const std::array<std::string, 24> texts = {
        open_text,
        close_text,
        row.symbol,
        row.market,
        side.empty() ? std::string(UNAVAILABLE) : side,
        row.format_quantity(row.event_quantity ? row.event_quantity : row.original_quantity),
        price_text(row, row.entry_price),
        price_text(row, row.exit_price),
        price_text(row, row.stop_loss),
        price_text(row, row.take_profit),
        net_cell,
        r_text,
        history_duration_cell_text(row.opened_at, close_instant),
        reason_text,
        row.status,
        order_text,
        position_id.empty() ? std::string(UNAVAILABLE) : position_id,
        row.product.empty() ? std::string(UNAVAILABLE) : row.product,
        row.exchange.empty() ? std::string(UNAVAILABLE) : row.exchange,
        money_text(row, row.gross_pl),
        money_text(row, row.commission),
        [&] {
            const std::optional<core::Decimal> charges = charges_value(row);
            return charges ? money_text(row, charges) : std::string("—");
        }(),
        money_text(row, row.swap),
        history_record_type_text(row.record_type),
    };
    for (int column = 0; column < static_cast<int>(texts.size()); ++column) {
        const QString text = QString::fromStdString(texts[static_cast<std::size_t>(column)]);
        auto* item = new SortableTableItem(text);
        item->setFlags(item->flags() & ~Qt::ItemIsEditable);
        item->setData(RECORD_ID_ROLE, record_id);
        QVariant key;
        switch (column) {
            case 0: key = instant_key(row.opened_at); break;
            case 1: key = instant_key(close_instant); break;
            case 5: key = decimal_key(row.event_quantity); break;
            case 6: key = decimal_key(row.entry_price); break;
            case 7: key = decimal_key(row.exit_price); break;
            case 8: key = decimal_key(row.stop_loss); break;
            case 9: key = decimal_key(row.take_profit); break;
            case 10: key = decimal_key(row.net_pl); break;
            case 11: key = decimal_key(row.r_multiple); break;
            case 19: key = decimal_key(row.gross_pl); break;
            case 20: key = decimal_key(row.commission); break;
            case 21: key = decimal_key(row.charges); break;
            case 22: key = decimal_key(row.swap); break;
            default: key = QString::fromStdString(case_fold(texts[static_cast<std::size_t>(column)])); break;
        }
        item->setData(SORT_KEY_ROLE, key);
        const bool right = (column >= 5 && column <= 12) || (column >= 19 && column <= 22);
        item->setTextAlignment(right ? (Qt::AlignRight | Qt::AlignVCenter) : (Qt::AlignLeft | Qt::AlignVCenter));
        if (column == 0 || column == 1 || column == 2 || column == 10 || column == 13 || column == 15) {
            item->setToolTip(tooltip);
        }
        if (column == 4) {
            QFont font = item->font();
            font.setBold(true);
            item->setFont(font);
            item->setForeground(QColor(side == "BUY" ? HISTORY_BUY : HISTORY_SELL));
        } else if (column == 10 && row.net_pl) {
            QFont font = item->font();
            font.setBold(true);
            item->setFont(font);
            item->setForeground(sign_colour(row.net_pl));
        } else if (column == 19 && row.gross_pl) {
            item->setForeground(sign_colour(row.gross_pl));
        }
        table.setItem(table_row, column, item);
    }
}

void TerminalHistoryTab::fill_metric_bar(const std::vector<const UniversalHistoryProjection*>& rows) {
    std::vector<UniversalHistoryProjection> copies;
    copies.reserve(rows.size());
    for (const auto* row : rows) {
        copies.push_back(*row);
    }
    const PerformanceSummary summary = summarize_performance(copies);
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
    set(4, "Avg Hold", history_average_hold_text(rows));
}

// ---- columns ------------------------------------------------------------------------

void TerminalHistoryTab::sync_column_menu() {
    QTableWidget& table = *panel_.history_table_;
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
    panel_.settings_->save_table(HISTORY_SETTINGS_ID, *panel_.history_table_);
}

void TerminalHistoryTab::set_column_visible(int column, bool visible) {
    QTableWidget& table = *panel_.history_table_;
    table.setColumnHidden(column, !visible && !is_essential(column));
    for (const int essential : HISTORY_ESSENTIAL_COLUMNS) {
        table.setColumnHidden(essential, false);
    }
    sync_column_menu();
    save_layout();
}

void TerminalHistoryTab::restore_recommended_columns() {
    QTableWidget& table = *panel_.history_table_;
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
    for (const auto& row : panel_.all_history_projections_) {
        if (row.record_id == record_id) {
            return &row;
        }
    }
    return nullptr;
}

void TerminalHistoryTab::request_details(int row) {
    const QTableWidgetItem* item = panel_.history_table_->item(row, 0);
    const std::string id = item == nullptr ? std::string() : item->data(RECORD_ID_ROLE).toString().toStdString();
    const UniversalHistoryProjection* record = find_row(id);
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
        copy, [copy](const core::Decimal& value) { return price_text(copy, value); },
        [this, copy](const core::Decimal& value) { return money_text(copy, value); }, panel_.history_page_);
    if (panel_.dialog_runner_) {
        panel_.dialog_runner_(dialog);
    } else {
        dialog.exec();
    }
}

std::vector<std::string> TerminalHistoryTab::selected_record_ids() const {
    const QTableWidget& table = *panel_.history_table_;
    std::vector<std::string> ids;
    for (int row = 0; row < table.rowCount(); ++row) {
        const QTableWidgetItem* item = table.item(row, 0);
        if (item != nullptr && table.selectionModel()->isRowSelected(row, {})) {
            ids.push_back(item->data(RECORD_ID_ROLE).toString().toStdString());
        }
    }
    return ids;
}

void TerminalHistoryTab::context_menu_requested(const QPoint& position) {
    QTableWidget& table = *panel_.history_table_;
    QTableWidgetItem* item = table.itemAt(position);
    if (item == nullptr) {
        return;
    }
    const int row = item->row();
    table.setCurrentCell(row, item->column());
    table.selectRow(row);
    const std::string record_id = item->data(RECORD_ID_ROLE).toString().toStdString();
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
        for (int index = 0; index < table.rowCount(); ++index) {
            if (!table.selectionModel()->isRowSelected(index, {})) {
                continue;
            }
            QStringList cells;
            for (int column = 0; column < table.columnCount(); ++column) {
                if (!table.isColumnHidden(column)) {
                    const QTableWidgetItem* cell = table.item(index, column);
                    cells << (cell == nullptr ? QString() : cell->text());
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
        const QTableWidget& table = *panel_.history_table_;
        for (int row = 0; row < table.rowCount(); ++row) {
            if (const QTableWidgetItem* item = table.item(row, 0)) {
                ids.push_back(item->data(RECORD_ID_ROLE).toString().toStdString());
            }
        }
    } else if (scope == "all_history") {
        for (const auto& row : panel_.all_history_projections_) {
            ids.push_back(row.record_id);
        }
    } else {
        ids = panel_.performance_scope_record_ids();
    }
    panel_.options_.report_export_callback(std::string(kind), std::string(scope), ids);
}

}  // namespace tav::journal
