// journal/ui/TerminalPanel.cpp
//
// The frame of the terminal panel: construction, the refresh entry points,
// preferences, shortcuts, accessibility and the shared table builder. The
// positions and pending-orders table lives in TerminalTradesTab.cpp.
#include "journal/ui/TerminalPanel.hpp"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QDateTimeEdit>
#include <QGridLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPointer>
#include <QShortcut>
#include <QLineEdit>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextEdit>
#include <QTimer>
#include <utility>
#include <QVBoxLayout>

#include <algorithm>

#include "journal/ui/TerminalAccountSummary.hpp"
#include "journal/ui/TerminalFormat.hpp"
#include "journal/ui/TerminalHistoryTab.hpp"
#include "journal/ui/TerminalPerformanceView.hpp"
#include "ui/ProductionUISettings.hpp"
#include "ui/TableEmptyState.hpp"
#include "ui/accessibility/DialogFocusManager.hpp"
#include "ui/accessibility/ShortcutRegistry.hpp"
#include "ui/accessibility/accessibility_audit.hpp"
#include "ui/guarded.hpp"
#include "ui/performance/WidgetUpdateBatch.hpp"
#include "ui/production_ux.hpp"

namespace tav::journal {
namespace {

constexpr const char* TERMINAL_TAB_ID = "terminal";

const char* const TERMINAL_STYLE_SHEET = R"(
QTabWidget::pane { border: 1px solid #252B38; top: -1px; }
QTabBar::tab { background: #1E2430; color: #C9D1DE; padding: 4px 10px; border: none; }
QTabBar::tab:selected { background: #2A3444; color: #FFFFFF; }
QTableView { background: #10151F; alternate-background-color: #141B27; color: #D8E0EA; gridline-color: #222C3A;
  border: 1px solid #273244; selection-background-color: #263B59; selection-color: #FFFFFF; }
QTableView::item:hover { background: #1C293B; }
QTableView QPushButton { min-height: 0px; padding: 0px 6px; font-size: 11px; }
QHeaderView::section { background: #1A2230; color: #C9D1DE; padding: 5px; border: none;
  border-right: 1px solid #2A3545; border-bottom: 1px solid #344154; }
QLabel { color: #C9D1DE; }
QLabel#historyMetric { background: #171E2A; border: 1px solid #2B3748; padding: 3px 6px; color: #DCE5F1;
  font-weight: 600; }
QLabel#historyScope { color: #8291A7; font-size: 10px; font-weight: 600; }
QPushButton:focus, QComboBox:focus, QLineEdit:focus, QTableView:focus, QCheckBox:focus, QTabBar::tab:focus {
  border: 2px solid palette(highlight); }
)";

}  // namespace

// ---- SortableTableItem and JournalTagCombo ------------------------------------------

bool SortableTableItem::operator<(const QTableWidgetItem& other) const {
    const QVariant mine = data(SORT_KEY_ROLE);
    const QVariant theirs = other.data(SORT_KEY_ROLE);
    if (mine.isValid() && theirs.isValid()) {
        return QVariant::compare(mine, theirs) == QPartialOrdering::Less;
    }
    return QTableWidgetItem::operator<(other);
}

JournalTagCombo::JournalTagCombo(TerminalPanel& owner, QWidget* parent) : QComboBox(parent), owner_(&owner) {}

void JournalTagCombo::showPopup() {
    popup_open_ = true;
    if (owner_) {
        owner_->set_journal_editor_active(true);
    }
    QComboBox::showPopup();
}

void JournalTagCombo::hidePopup() {
    QComboBox::hidePopup();
    if (!std::exchange(popup_open_, false)) return;
    QPointer<TerminalPanel> owner = owner_;
    QTimer::singleShot(EDITOR_RELEASE_DELAY_MS, owner ? static_cast<QObject*>(owner.data()) : this,
                       tav::ui::guarded("JournalTagCombo.release", [owner] {
                           if (owner) {
                               owner->set_journal_editor_active(false);
                           }
                       }));
}

// ---- construction ---------------------------------------------------------------------

TerminalPanel::TerminalPanel(QWidget* parent, TerminalPanelOptions options)
    : QWidget(options.host_tabs != nullptr ? static_cast<QWidget*>(options.host_tabs) : parent),
      options_(std::move(options)) {
    setObjectName("TerminalPanel");
    // 1. Collaborators and state.
    if (options_.ui_settings != nullptr) {
        settings_ = options_.ui_settings;
    } else {
        own_settings_ = std::make_unique<tav::ui::ProductionUISettings>();
        settings_ = own_settings_.get();
    }
    // 2. Style.
    apply_style_sheet();
    // 3. The tab widget.
    if (options_.host_tabs != nullptr) {
        tabs_ = options_.host_tabs;
        hide();
    } else {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        tabs_ = new QTabWidget(this);
        layout->addWidget(tabs_);
    }
    tabs_->setAccessibleName("Terminal views");
    // 4 to 8. The tabs and the views.
    build_trades_tab();
    build_history_tab();
    build_performance_view();
    build_hidden_views();
    build_news_tab();
    // 9.
    tabs_->addTab(trades_page_, "Trades");
    tabs_->addTab(history_page_, "History");
    tabs_->addTab(news_page_, "News");
    tabs_->setCurrentIndex(0);
    scope()->setMinimumHeight(60);
    // 10, 11.
    create_empty_states();
    configure_ui_preferences();
    install_shortcuts();
    configure_accessibility();
}

TerminalPanel::~TerminalPanel() {
    // The children go after this part of the object: their last signals
    // (the tab widget's current-tab change, the table's selection) must not
    // reach it.
    disconnect(tabs_, nullptr, this, nullptr);
    disconnect(trade_table_, nullptr, this, nullptr);
    if (journal_table_ != nullptr) disconnect(journal_table_->verticalScrollBar(), nullptr, this, nullptr);
}

QWidget* TerminalPanel::scope() const noexcept {
    return options_.host_tabs != nullptr ? static_cast<QWidget*>(options_.host_tabs)
                                         : const_cast<TerminalPanel*>(this);
}

void TerminalPanel::apply_style_sheet() {
    scope()->setStyleSheet(TERMINAL_STYLE_SHEET);
}

void TerminalPanel::build_trades_tab() {
    trades_page_ = new QWidget(this);
    auto* layout = new QVBoxLayout(trades_page_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    account_summary_grid_ = new QGridLayout();
    account_summary_grid_->setHorizontalSpacing(14);
    account_summary_grid_->setVerticalSpacing(2);
    account_summary_grid_->setColumnStretch(6, 1);
    layout->addLayout(account_summary_grid_);
    account_summary_ = std::make_unique<TerminalAccountSummary>(*this);

    trade_table_ = build_table({"Product / Symbol", "Market", "Exchange", "Quantity", "Entry", "Current Price", "SL",
                                "TP", "P/L", "Status", "Order Number", "Direction", "Type", "Action"},
                               "positions", true);
    trade_table_->setObjectName("trade_table");
    trade_table_->setAccessibleName("Open positions and pending orders table");
    trade_table_->setToolTip(
        "Monitor open positions, pending orders, direction, volume, entry, current price, P/L and status.");
    trade_table_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                                  QAbstractItemView::EditKeyPressed);
    trade_table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    trade_table_->setSortingEnabled(false);
    trade_table_->setContextMenuPolicy(Qt::CustomContextMenu);
    configure_active_trade_table_layout();
    layout->addWidget(trade_table_, 1);

    connect(trade_table_, &QTableWidget::itemChanged, this,
            tav::ui::guarded("TerminalPanel.trade_item_changed", [this](QTableWidgetItem* item) { trade_item_changed(item); }));
    connect(trade_table_, &QTableWidget::itemSelectionChanged, this,
            tav::ui::guarded("TerminalPanel.trade_selection_changed", [this] { trade_selection_changed(); }));
    connect(trade_table_, &QTableWidget::cellClicked, this,
            tav::ui::guarded("TerminalPanel.trade_cell_selected",
                        [this](int row, int column) { trade_cell_selected(row, column); }));
    connect(trade_table_, &QTableWidget::currentCellChanged, this,
            tav::ui::guarded("TerminalPanel.trade_current_cell",
                        [this](int row, int /*column*/, int /*previous_row*/, int /*previous_column*/) {
                            trade_cell_selected(row, 0);
                        }));
    connect(trade_table_, &QTableWidget::cellDoubleClicked, this,
            tav::ui::guarded("TerminalPanel.trade_cell_double_clicked",
                        [this](int row, int column) { trade_cell_double_clicked(row, column); }));
    connect(trade_table_, &QWidget::customContextMenuRequested, this,
            tav::ui::guarded("TerminalPanel.trade_context_menu",
                        [this](const QPoint& position) { trade_context_menu_requested(position); }));
    preference_tables_.emplace_back("positions", trade_table_);
}

void TerminalPanel::build_history_tab() {
    history_page_ = new QWidget(this);
    history_layout_ = new QVBoxLayout(history_page_);
    history_layout_->setContentsMargins(8, 6, 8, 6);
    history_layout_->setSpacing(6);
    history_tab_ = std::make_unique<TerminalHistoryTab>(*this);
}

void TerminalPanel::build_performance_view() {
    performance_view_ = new QWidget(this);
    performance_view_->hide();
    performance_view_state_ = std::make_unique<TerminalPerformanceView>(*this);
}

// build_hidden_views is in TerminalJournalViews.cpp, build_news_tab in TerminalNewsTab.cpp.

void TerminalPanel::create_empty_states() {
    for (const auto& [build_id, table] : std::vector<std::pair<QString, QTableView*>>{
             {"positions", trade_table_}, {"history", history_table_}, {"performance", performance_table_}}) {
        if (table != nullptr) {
            empty_states_.emplace_back(build_id, new tav::ui::TableEmptyState(*table));
        }
    }
}

tav::ui::TableEmptyState* TerminalPanel::empty_state(const QString& build_id) const {
    for (const auto& [id, state] : empty_states_) {
        if (id == build_id) {
            return state;
        }
    }
    return nullptr;
}

void TerminalPanel::configure_ui_preferences() {
    for (const auto& [table_id, table] : preference_tables_) {
        if (table) {
            settings_->restore_table(table_id, *table);
            settings_->bind_table(table_id, *table);
        }
    }
    settings_->restore_tab(TERMINAL_TAB_ID, *tabs_, 0);
    connect(tabs_, &QTabWidget::currentChanged, this, tav::ui::guarded("TerminalPanel.save_tab", [this] {
                settings_->save_tab(TERMINAL_TAB_ID, *tabs_);
            }));
}

void TerminalPanel::install_shortcuts() {
    shortcuts_ = new tav::ui::ShortcutRegistry(*scope());
    shortcuts_->register_shortcut(
        "export", "Ctrl+E", [this] { open_export_menu(); }, "Open export options", Qt::WidgetWithChildrenShortcut,
        history_tab_->export_button());
    shortcuts_->register_shortcut(
        "find", "Ctrl+F", [this] { focus_history_search(); }, "Focus history search", Qt::WidgetWithChildrenShortcut);
    shortcuts_->register_shortcut(
        "clear_filters", "Ctrl+L", [this] { clear_history_filters(); }, "Clear history filters",
        Qt::WidgetWithChildrenShortcut);
    return_shortcut_ = &shortcuts_->register_shortcut(
        "open_details", "Return", [this] { open_focused_details(); }, "Open focused trade details",
        Qt::WidgetWithChildrenShortcut, history_table_);
}

void TerminalPanel::configure_accessibility() {
    tav::ui::apply_accessibility_defaults(*scope());
    const std::vector<QWidget*> news_focus_chain{news_upcoming_check_, news_current_check_, news_previous_check_,
                                                 news_currency_filter_, news_impact_filter_, news_search_input_};
    if (news_table_ != nullptr) {
        news_table_->setAccessibleDescription(
            "Use arrow keys to browse economic news; press Enter on supported detail views.");
    }
    trade_table_->setAccessibleDescription(
        "Use arrow keys to browse positions and pending orders. Context actions remain available from the selected "
        "row.");
    if (history_table_ != nullptr) {
        history_table_->setAccessibleDescription(
            "Use arrow keys to browse history and press Enter to open focused trade details.");
    }
    std::vector<QWidget*> order{tabs_, trade_table_, history_table_, performance_table_, news_table_};
    std::erase(order, nullptr);
    order.insert(std::find(order.begin(), order.end(), news_table_), news_focus_chain.begin(), news_focus_chain.end());
    tav::ui::set_logical_tab_order(*scope(), order);
}

// ---- tables --------------------------------------------------------------------

QTableWidget* TerminalPanel::build_table(const QStringList& headers, const QString& table_id, bool multi_select) {
    auto* table = new QTableWidget(0, static_cast<int>(headers.size()), this);
    table->setHorizontalHeaderLabels(headers);
    tav::ui::configure_production_table(*table, table_id, multi_select);
    table->setMinimumHeight(32);
    return table;
}

void TerminalPanel::set_row(QTableWidget& table, int row, const QStringList& values) {
    for (int column = 0; column < static_cast<int>(values.size()); ++column) {
        auto* item = new QTableWidgetItem(values[column]);
        item->setTextAlignment(Qt::AlignCenter);
        table.setItem(row, column, item);
    }
}

// ---- formatting -------------------------------------------------------------------------

std::string TerminalPanel::replay_timezone() const {
    if (!options_.replay_timezone_provider) {
        return "UTC";
    }
    std::string zone;
    tav::ui::run_guarded("TerminalPanel.replay_timezone", [&] { zone = options_.replay_timezone_provider(); });
    return zone.empty() ? std::string("UTC") : zone;
}

std::string TerminalPanel::format_money(const instruments::PriceInput& value) const {
    return terminal_money_text(trade_ui_ ? &*trade_ui_ : nullptr, value);
}

std::string TerminalPanel::format_price(const std::optional<instruments::PriceInput>& value) const {
    return terminal_price_text(trade_ui_ ? &*trade_ui_ : nullptr, value);
}

std::string TerminalPanel::format_quantity(const instruments::QuantityInput& value) const {
    return terminal_quantity_text(trade_ui_ ? &*trade_ui_ : nullptr, value);
}

std::string TerminalPanel::format_time(const storage::TimeValue& value) const {
    return terminal_time_text(value, replay_timezone());
}

std::string TerminalPanel::date_only(const storage::TimeValue& value) const {
    return terminal_date_only_text(value, replay_timezone());
}

// ---- refresh entry points ----------------------------------------------------------------

void TerminalPanel::set_trade_ui_projection(const instruments::TradeUiProjection& projection) {
    trade_ui_ = projection;
    apply_account_capital_labels();
    if (QTableWidgetItem* header = trade_table_->horizontalHeaderItem(QUANTITY_COLUMN)) {
        header->setText(QString::fromStdString(projection.quantity_label));
        header->setToolTip(QString::fromStdString(projection.quantity_tooltip));
    }
}

void TerminalPanel::refresh(const std::vector<TerminalTradePtr>& open_trades,
                            const std::vector<trading::UniversalHistoryProjection>& history,
                            std::vector<JournalEntry> journal_entries, const core::Json& statistics,
                            const std::optional<TerminalAccountInput>& account_summary,
                            const std::vector<TerminalPendingOrderPtr>& pending_orders,
                            const std::optional<PerformanceSummary>& /*performance_summary*/,
                            const std::vector<std::string>& session_trade_ids) {
    fill_trade_table(open_trades, pending_orders);
    session_trade_ids_ = session_trade_ids;
    session_ids_taken_.reset();
    fill_history_table(history);
    auto entries = std::make_shared<std::vector<JournalEntry>>(std::move(journal_entries));
    hidden_view_sources_ = TerminalHiddenViewSources{[entries] { return std::move(*entries); },
                                                     [statistics] { return statistics; }};
    refresh_after_history(account_summary);
}

void TerminalPanel::refresh(const std::vector<TerminalTradePtr>& open_trades, const TerminalHistoryInput& history,
                            TerminalHiddenViewSources hidden_views, const TerminalSessionIds& session_trade_ids,
                            const std::optional<TerminalAccountInput>& account_summary,
                            const std::vector<TerminalPendingOrderPtr>& pending_orders) {
    fill_trade_table(open_trades, pending_orders);
    const std::optional<std::vector<std::string>> gained = take_session_ids(session_trade_ids);
    static const std::vector<trading::HistoryRowPtr> no_rows;
    history_tab_->update(history.rows != nullptr ? *history.rows : no_rows, history.changes,
                         gained ? *gained : std::vector<std::string>{}, !gained);
    hidden_view_sources_ = std::move(hidden_views);
    refresh_after_history(account_summary);
}

std::optional<std::vector<std::string>> TerminalPanel::take_session_ids(const TerminalSessionIds& ids) {
    static const std::vector<std::string> none;
    const std::vector<std::string>& list = ids.ids != nullptr ? *ids.ids : none;
    if (session_ids_taken_ && session_ids_taken_->first == ids.generation && session_ids_taken_->second <= list.size()) {
        std::vector<std::string> gained(list.begin() + static_cast<std::ptrdiff_t>(session_ids_taken_->second),
                                        list.end());
        session_trade_ids_.insert(session_trade_ids_.end(), gained.begin(), gained.end());
        session_ids_taken_->second = list.size();
        return gained;
    }
    session_trade_ids_ = list;
    session_ids_taken_ = std::pair(ids.generation, list.size());
    return std::nullopt;
}

void TerminalPanel::refresh_after_history(const std::optional<TerminalAccountInput>& account_summary) {
    if (journal_view_ != nullptr && journal_view_->isVisible()) fill_hidden_views();
    fill_account_summary(account_summary ? *account_summary : TerminalAccountInput(core::Json::object()));
    rebuild_performance_scope_choices();
    fill_performance_table();
}

void TerminalPanel::fill_hidden_views() const {
    if (!hidden_view_sources_) return;
    // The views are the panel's own widgets, kept up to date on demand by
    // their const accessors.
    auto& self = const_cast<TerminalPanel&>(*this);  // NOLINT(cppcoreguidelines-pro-type-const-cast)
    TerminalHiddenViewSources sources = std::move(*hidden_view_sources_);
    hidden_view_sources_.reset();
    std::vector<JournalEntry> entries = sources.journal_entries ? sources.journal_entries() : std::vector<JournalEntry>{};
    if (self.journal_editor_active_) {
        self.pending_journal_entries_ = std::move(entries);
    } else {
        self.fill_journal_view(std::move(entries));
    }
    self.fill_statistics_view(sources.statistics ? sources.statistics() : core::Json::object());
}

const std::vector<JournalEntry>& TerminalPanel::all_journal_entries() const {
    fill_hidden_views();
    return all_journal_entries_;
}

const core::Json& TerminalPanel::statistics() const {
    fill_hidden_views();
    return statistics_;
}

QWidget* TerminalPanel::journal_view() const {
    fill_hidden_views();
    return journal_view_;
}

QWidget* TerminalPanel::statistics_view() const {
    fill_hidden_views();
    return statistics_view_;
}

QWidget* TerminalPanel::analytics_view() const {
    fill_hidden_views();
    return analytics_view_;
}

QTableWidget* TerminalPanel::journal_table() const {
    fill_hidden_views();
    return journal_table_;
}

QComboBox* TerminalPanel::setup_filter() const {
    fill_hidden_views();
    return setup_filter_;
}

QComboBox* TerminalPanel::mistake_filter() const {
    fill_hidden_views();
    return mistake_filter_;
}

QComboBox* TerminalPanel::direction_filter() const {
    fill_hidden_views();
    return direction_filter_;
}

QTableWidget* TerminalPanel::setup_analytics_table() const {
    fill_hidden_views();
    return setup_analytics_table_;
}

QTableWidget* TerminalPanel::mistake_analytics_table() const {
    fill_hidden_views();
    return mistake_analytics_table_;
}

TerminalEquityCurve* TerminalPanel::equity_curve() const {
    fill_hidden_views();
    return equity_curve_;
}

void TerminalPanel::refresh_open_trades_only(const std::vector<TerminalTradePtr>& open_trades,
                                             const std::vector<TerminalPendingOrderPtr>& pending_orders,
                                             const std::optional<TerminalAccountInput>& account_summary) {
    fill_trade_table(open_trades, pending_orders);
    if (account_summary) {
        fill_account_summary(*account_summary);
    }
}

void TerminalPanel::set_active_trade_id(const std::optional<std::string>& trade_id) {
    active_trade_id_ = trade_id;
    apply_active_trade_selection();
}

void TerminalPanel::refresh_account_summary_only(const TerminalAccountInput& account_summary) {
    fill_account_summary(account_summary);
}

void TerminalPanel::refresh_news(std::vector<core::Json> events, const storage::TimeValue& current_time_utc,
                                 std::function<std::string(const core::Json&)> display_time_callback,
                                 std::optional<std::string> refresh_key, bool force) {
    if (refresh_key && !force && refresh_key == news_refresh_key_) {
        return;
    }
    news_events_ = std::move(events);
    news_current_time_utc_ = terminal_as_utc(current_time_utc);
    news_display_time_callback_ = std::move(display_time_callback);
    news_refresh_key_ = std::move(refresh_key);
    sync_news_filters();
    fill_news_table();
}

void TerminalPanel::news_filter_changed() {
    news_refresh_key_.reset();
}

void TerminalPanel::set_journal_messages(const std::vector<std::string>& /*messages*/) {}

void TerminalPanel::add_journal_message(const std::string& /*message*/) {}

void TerminalPanel::set_journal_editor_active(bool active) {
    journal_editor_active_ = active;
    if (active || !pending_journal_entries_) {
        return;
    }
    std::vector<JournalEntry> entries = std::move(*pending_journal_entries_);
    pending_journal_entries_.reset();
    fill_journal_view(std::move(entries));
}

void TerminalPanel::reset_ui_preferences() {
    settings_->reset();
    for (const auto& [table_id, table] : preference_tables_) {
        if (!table) {
            continue;
        }
        QHeaderView* header = table->horizontalHeader();
        for (int column = 0; column < header->count(); ++column) {
            table->setColumnHidden(column, false);
            const int visual = header->visualIndex(column);
            if (visual != column) {
                header->moveSection(visual, column);
            }
        }
    }
    configure_active_trade_table_layout();
    tabs_->setCurrentIndex(0);
    clear_history_filters();
}

// ---- shortcuts ------------------------------------------------------------------------------

void TerminalPanel::open_focused_details() {
    QWidget* focus = QApplication::focusWidget();
    if (qobject_cast<const QLineEdit*>(focus) != nullptr || qobject_cast<const QComboBox*>(focus) != nullptr ||
        qobject_cast<const QAbstractSpinBox*>(focus) != nullptr || qobject_cast<const QTextEdit*>(focus) != nullptr) {
        // The shortcut took the key before the field saw it: hand it on, so a
        // field (an in-cell level editor included) gets its Return as usual.
        // QDateTimeEdit is a spin box.
        // The shortcut is off meanwhile, or the handed-on key would reach it again.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r");
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, "\r");
        const QPointer<QShortcut> shortcut = return_shortcut_;
        const QPointer<QWidget> target = focus;
        if (shortcut) shortcut->setEnabled(false);
        QCoreApplication::sendEvent(focus, &press);
        if (target && QApplication::focusWidget() == target) QCoreApplication::sendEvent(target, &release);
        if (shortcut) shortcut->setEnabled(true);
        return;
    }
    if (tabs_->currentWidget() != history_page_ || history_table_ == nullptr) {
        return;
    }
    if (const QModelIndex current = history_table_->currentIndex(); current.isValid()) {
        request_history_details(current.row());
    }
}

void TerminalPanel::focus_history_search() {
    history_tab_->focus_search();
}

// ---- hooks of the other tabs and views ----------------------------------------------------

void TerminalPanel::fill_history_table(const std::vector<trading::UniversalHistoryProjection>& history) {
    history_tab_->fill(history);
}

void TerminalPanel::fill_account_summary(const TerminalAccountInput& account_summary) {
    account_summary_->fill(account_summary);
}

void TerminalPanel::apply_account_capital_labels() {
    account_summary_->apply_capital_presentation();
}

void TerminalPanel::rebuild_performance_scope_choices() {
    performance_view_state_->sync_scopes();
}

void TerminalPanel::fill_performance_table() {
    performance_view_state_->fill();
}

void TerminalPanel::clear_history_filters() {
    history_tab_->clear_filters();
}

std::vector<std::pair<std::string, std::string>> TerminalPanel::history_filters() const {
    return history_tab_->filter_texts();
}

std::string TerminalPanel::performance_scope_text() const {
    return performance_view_state_->scope_text();
}

std::vector<std::string> TerminalPanel::performance_scope_record_ids() const {
    return performance_view_state_->scope_record_ids();
}

void TerminalPanel::open_export_menu() {
    history_tab_->open_export_menu();
}

void TerminalPanel::request_history_details(int row) {
    history_tab_->request_details(row);
}

}  // namespace tav::journal
