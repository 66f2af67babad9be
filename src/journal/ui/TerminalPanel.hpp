// journal/ui/TerminalPanel.hpp
//
// The panel under the chart of the replay workspace: the tabs "Trades",
// "History" and "News", and the views it keeps up to date without showing
// them (journal, statistics, setup and mistake analytics, equity curve,
// segmented performance). The panel owns no trading state: it shows what the
// workspace hands it through the refresh operations and turns every user
// action into a call of one of the callbacks given at construction; an
// action whose callback was not given is disabled or silent.
//
// The "Trades" tab holds one table of the open positions and pending orders
// (positions first). Its selection is kept by identity, so it survives the
// rebuild of every fill. The History and News tab contents, the account
// summary line and the hidden views fill in through the `fill_*` hooks.
// The hidden views (journal, statistics, analytics, equity curve) are not
// shown anywhere: a refresh only keeps where their contents come from, and
// they are filled when they are next read through the panel (or by a
// refresh while one is shown).
//
// GUI thread only. Every slot is an exception boundary.
#pragma once

#include <QComboBox>
#include <QPoint>
#include <QStringList>
#include <QPointer>
#include <QTableWidgetItem>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "core/Decimal.hpp"
#include "core/Json.hpp"
#include "core/UtcTime.hpp"
#include "instruments/PositionQuantity.hpp"
#include "instruments/PriceInput.hpp"
#include "instruments/TradeUiProjection.hpp"
#include "journal/AccountAnalytics.hpp"
#include "journal/JournalEntry.hpp"
#include "storage/TimeValue.hpp"
#include "trading/Trade.hpp"
#include "trading/history/UniversalHistoryProjection.hpp"
#include "trading/history/UniversalHistoryRows.hpp"
#include "trading/orders/IdentitySelection.hpp"
#include "trading/orders/PendingOrder.hpp"

class QShortcut;
class QAction;
class QCheckBox;
class QDialog;
class QLabel;
class QLineEdit;
class QGridLayout;
class QMenu;
class QPushButton;
class QTabWidget;
class QTableView;
class QTableWidget;
class QVBoxLayout;

namespace tav::ui {
class ProductionUISettings;
class ShortcutRegistry;
class TableEmptyState;
}  // namespace tav::ui

namespace tav::journal {

class TerminalPanel;
class TerminalEquityCurve;
class TerminalHistoryTab;
class TerminalAccountSummary;
class TerminalPerformanceView;

using TerminalTradePtr = std::shared_ptr<trading::Trade>;
using TerminalPendingOrderPtr = std::shared_ptr<trading::PendingOrder>;

//! The account summary line's input: an analytics snapshot, or a mapping of account figures.
using TerminalAccountInput = std::variant<AccountAnalyticsSnapshot, core::Json>;

//! The history of a full refresh: every row in history order, and what
//! changed since the rows of the refresh before (none: take them whole).
struct TerminalHistoryInput {
    const std::vector<trading::HistoryRowPtr>* rows = nullptr;
    const trading::HistoryRowChanges* changes = nullptr;
};

//! The replay session's trade ids as the workspace keeps them: within one
//! generation the list only grows at its end.
struct TerminalSessionIds {
    std::uint64_t generation = 0;
    const std::vector<std::string>* ids = nullptr;
};

//! Where the hidden views take their contents from when they are next read.
struct TerminalHiddenViewSources {
    std::function<std::vector<JournalEntry>()> journal_entries;
    std::function<core::Json()> statistics;
};

//! The collaborators of the panel; every one may be left out.
struct TerminalPanelOptions {
    std::function<void(const std::string& trade_id, const std::string& field, const std::string& text)>
        journal_edit_callback;
    //! Position id, "sl" or "tp", the price or nothing (remove the level).
    std::function<void(const std::string& position_id, const std::string& field, std::optional<core::Decimal> price)>
        trade_level_edit_callback;
    std::function<void(const std::string& position_id)> active_trade_callback;
    std::function<void(const std::string& position_id)> close_trade_callback;
    std::function<void(const std::string& order_id)> cancel_pending_order_callback;
    //! Order id and the dialog's edit mapping. A non-empty text is a refusal
    //! shown to the user, false a refusal without words; anything else accepts.
    std::function<core::Json(const std::string& order_id, const core::Json& edits)> modify_pending_order_callback;
    //! The percent of the balance one lot of the order risks at an entry and
    //! stop loss; lets the modify dialog's quantity and risk follow each other.
    std::function<std::optional<double>(const std::string& order_id, double entry, std::optional<double> stop_loss)>
        pending_order_risk_per_lot;
    std::function<void(const std::string& position_id)> partial_close_callback;
    std::function<void(const std::string& position_id)> position_details_callback;
    std::function<void(const std::vector<std::string>& position_ids)> close_selected_callback;
    std::function<void()> close_all_callback;
    std::function<void(const std::string& order_id)> pending_order_details_callback;
    std::function<void(const std::vector<std::string>& order_ids)> cancel_selected_pending_callback;
    std::function<void()> cancel_all_pending_callback;
    std::function<void(const std::string& trade_id)> screenshot_callback;
    std::function<void(const std::string& trade_id)> review_callback;
    std::function<void(core::UtcTime event_time)> news_jump_callback;
    //! The replay's time-zone name; "UTC" when left out.
    std::function<std::string()> replay_timezone_provider;
    //! The replay's current price for a side ("BUY" or "SELL"): with
    //! `closing` the price a position of that side closes at (a buy at the
    //! bid, a sell at the ask), else the price an order of that side fills
    //! at; nothing when unknown or left out.
    std::function<std::optional<double>(std::string_view direction, bool closing)> current_price_provider;
    std::function<void(const std::string& kind, const std::string& scope, const std::vector<std::string>& record_ids)>
        report_export_callback;
    //! The preference store; the panel makes its own when left out. Must outlive the panel.
    tav::ui::ProductionUISettings* ui_settings = nullptr;
    //! A tab widget to fill with the panel's tabs instead of its own (the
    //! workspace window's terminal). The panel then lives as its hidden child.
    QTabWidget* host_tabs = nullptr;
};

//! A table item ordered by the sort key under SORT_KEY_ROLE when both items
//! have one, else by text.
class SortableTableItem : public QTableWidgetItem {
public:
    static constexpr int SORT_KEY_ROLE = Qt::UserRole + 10;
    using QTableWidgetItem::QTableWidgetItem;
    bool operator<(const QTableWidgetItem& other) const override;
};

//! The combo box of a journal tag cell: while its list is open, and for
//! 200 ms after, the owner's journal table is not rebuilt.
class JournalTagCombo : public QComboBox {
    Q_OBJECT
public:
    static constexpr int EDITOR_RELEASE_DELAY_MS = 200;
    explicit JournalTagCombo(TerminalPanel& owner, QWidget* parent = nullptr);
    void showPopup() override;
    void hidePopup() override;

private:
    QPointer<TerminalPanel> owner_;
    //! Whether the list was opened: a box also hides its list when it is
    //! hidden itself, its owner going perhaps (which it must not touch then).
    bool popup_open_ = false;
};

class TerminalPanel : public QWidget {
    Q_OBJECT
public:
    // Item data roles of the positions table.
    static constexpr int ROW_ID_ROLE = Qt::UserRole;
    static constexpr int LEVEL_FIELD_ROLE = Qt::UserRole + 1;
    static constexpr int ROW_TYPE_ROLE = Qt::UserRole + 2;
    static constexpr int ORDER_REFERENCE_ROLE = Qt::UserRole + 3;

    static constexpr int POSITIONS_COLUMN_COUNT = 14;
    static constexpr int QUANTITY_COLUMN = 3;
    static constexpr int CURRENT_PRICE_COLUMN = 5;
    static constexpr int SL_COLUMN = 6;
    static constexpr int TP_COLUMN = 7;
    static constexpr int PROFIT_COLUMN = 8;
    static constexpr int ACTION_COLUMN = 13;

    explicit TerminalPanel(QWidget* parent = nullptr, TerminalPanelOptions options = {});
    ~TerminalPanel() override;

    // ---- refresh entry points ----

    void set_trade_ui_projection(const instruments::TradeUiProjection& projection);
    //! The full refresh of the workspace: the history followed from its
    //! changes, the session's ids from their list, the hidden views from
    //! their sources. The News tab is left alone.
    void refresh(const std::vector<TerminalTradePtr>& open_trades, const TerminalHistoryInput& history,
                 TerminalHiddenViewSources hidden_views, const TerminalSessionIds& session_trade_ids,
                 const std::optional<TerminalAccountInput>& account_summary = std::nullopt,
                 const std::vector<TerminalPendingOrderPtr>& pending_orders = {});
    //! The full refresh from lists. The News tab is left alone.
    void refresh(const std::vector<TerminalTradePtr>& open_trades,
                 const std::vector<trading::UniversalHistoryProjection>& history,
                 std::vector<JournalEntry> journal_entries, const core::Json& statistics,
                 const std::optional<TerminalAccountInput>& account_summary = std::nullopt,
                 const std::vector<TerminalPendingOrderPtr>& pending_orders = {},
                 const std::optional<PerformanceSummary>& performance_summary = std::nullopt,
                 const std::vector<std::string>& session_trade_ids = {});
    //! The light refresh of playback: the positions table, and the account
    //! summary line when a summary is given.
    void refresh_open_trades_only(const std::vector<TerminalTradePtr>& open_trades,
                                  const std::vector<TerminalPendingOrderPtr>& pending_orders = {},
                                  const std::optional<TerminalAccountInput>& account_summary = std::nullopt);
    //! Does not call the active-trade callback.
    void set_active_trade_id(const std::optional<std::string>& trade_id);
    void refresh_account_summary_only(const TerminalAccountInput& account_summary);
    //! Events are the news events' mappings. With a key equal to the stored
    //! one and without `force`, nothing happens.
    void refresh_news(std::vector<core::Json> events, const storage::TimeValue& current_time_utc,
                      std::function<std::string(const core::Json& event)> display_time_callback = {},
                      std::optional<std::string> refresh_key = std::nullopt, bool force = false);
    //! Session message lines; the panel does not show them.
    void set_journal_messages(const std::vector<std::string>& messages);
    void add_journal_message(const std::string& message);
    void reset_ui_preferences();

    // ---- what the workspace reads or drives ----

    [[nodiscard]] QTabWidget* tabs() const noexcept { return tabs_; }
    [[nodiscard]] const std::optional<instruments::TradeUiProjection>& trade_ui() const noexcept { return trade_ui_; }
    [[nodiscard]] QTableWidget* trade_table() const noexcept { return trade_table_; }
    [[nodiscard]] tav::ui::TableEmptyState* empty_state(const QString& build_id) const;
    [[nodiscard]] tav::ui::ShortcutRegistry* shortcuts() const noexcept { return shortcuts_; }
    [[nodiscard]] const std::optional<std::string>& active_trade_id() const noexcept { return active_trade_id_; }
    [[nodiscard]] const trading::PositionSelectionModel& position_selection() const noexcept {
        return position_selection_;
    }
    [[nodiscard]] const trading::PendingOrderSelectionModel& pending_order_selection() const noexcept {
        return pending_order_selection_;
    }
    //! Ascending text order.
    [[nodiscard]] std::vector<std::string> selected_position_ids() const;
    [[nodiscard]] std::vector<std::string> selected_pending_order_ids() const;

    [[nodiscard]] const std::vector<TerminalTradePtr>& current_position_rows() const noexcept {
        return current_position_rows_;
    }
    [[nodiscard]] const std::vector<TerminalPendingOrderPtr>& current_pending_order_rows() const noexcept {
        return current_pending_order_rows_;
    }
    //! Every history row of the last refresh, unique by record id, in history order.
    [[nodiscard]] const std::vector<trading::HistoryRowPtr>& history_rows() const noexcept { return history_rows_; }
    [[nodiscard]] const std::vector<std::string>& session_trade_ids() const noexcept { return session_trade_ids_; }
    [[nodiscard]] const std::optional<PerformanceSummary>& performance_summary() const noexcept {
        return performance_summary_;
    }
    [[nodiscard]] const std::vector<JournalEntry>& all_journal_entries() const;
    [[nodiscard]] const core::Json& statistics() const;
    [[nodiscard]] const std::optional<TerminalAccountInput>& last_account_summary() const noexcept {
        return last_account_summary_;
    }
    [[nodiscard]] const std::vector<core::Json>& news_events() const noexcept { return news_events_; }
    [[nodiscard]] const std::optional<core::UtcTime>& news_current_time_utc() const noexcept {
        return news_current_time_utc_;
    }
    [[nodiscard]] const std::optional<std::string>& news_refresh_key() const noexcept { return news_refresh_key_; }
    [[nodiscard]] bool journal_editor_active() const noexcept { return journal_editor_active_; }
    //! The History filters as (name, text) in their order; none until the History tab has them.
    [[nodiscard]] std::vector<std::pair<std::string, std::string>> history_filters() const;
    //! The performance scope selector's text; empty until that view has its selector.
    [[nodiscard]] std::string performance_scope_text() const;
    //! The History tab, the account summary line and the performance area.
    [[nodiscard]] TerminalHistoryTab& history_tab() const noexcept { return *history_tab_; }
    [[nodiscard]] TerminalAccountSummary& account_summary() const noexcept { return *account_summary_; }
    [[nodiscard]] TerminalPerformanceView& performance_view() const noexcept { return *performance_view_state_; }
    //! The record ids of the performance scope, in history order.
    [[nodiscard]] std::vector<std::string> performance_scope_record_ids() const;
    void clear_history_filters();

    //! The journal tag pop-up opened (true) or its grace period ended (false);
    //! ending it applies the journal list deferred meanwhile.
    void set_journal_editor_active(bool active);
    //! A News filter changed: the next keyed news refresh rebuilds.
    void news_filter_changed();

    // ---- journal, statistics and News views (TerminalJournalViews.cpp, TerminalNewsTab.cpp) ----

    // Item data roles of the journal table (the trade id under ROW_ID_ROLE).
    static constexpr int JOURNAL_FIELD_ROLE = Qt::UserRole + 1;
    static constexpr int JOURNAL_SCREENSHOT_ROLE = Qt::UserRole + 2;
    static constexpr int JOURNAL_NOTES_COLUMN = 7;
    static constexpr int JOURNAL_SCREENSHOT_COLUMN = 8;

    // The hidden views, brought up to the last refresh first.
    [[nodiscard]] QWidget* journal_view() const;
    [[nodiscard]] QWidget* statistics_view() const;
    [[nodiscard]] QWidget* analytics_view() const;
    [[nodiscard]] QTableWidget* journal_table() const;
    [[nodiscard]] QComboBox* setup_filter() const;
    [[nodiscard]] QComboBox* mistake_filter() const;
    [[nodiscard]] QComboBox* direction_filter() const;
    //! The dashboard value label of a statistics key, or null.
    [[nodiscard]] QLabel* stat_label(const std::string& key) const;
    [[nodiscard]] QTableWidget* setup_analytics_table() const;
    [[nodiscard]] QTableWidget* mistake_analytics_table() const;
    [[nodiscard]] TerminalEquityCurve* equity_curve() const;
    [[nodiscard]] QTableWidget* news_table() const noexcept { return news_table_; }
    [[nodiscard]] QCheckBox* news_upcoming_check() const noexcept { return news_upcoming_check_; }
    [[nodiscard]] QCheckBox* news_current_check() const noexcept { return news_current_check_; }
    [[nodiscard]] QCheckBox* news_previous_check() const noexcept { return news_previous_check_; }
    [[nodiscard]] QComboBox* news_currency_filter() const noexcept { return news_currency_filter_; }
    [[nodiscard]] QComboBox* news_impact_filter() const noexcept { return news_impact_filter_; }
    [[nodiscard]] QLineEdit* news_search_input() const noexcept { return news_search_input_; }
    //! The stored news events that pass the News filters, in their order.
    [[nodiscard]] std::vector<core::Json> filtered_news_events() const;

    //! A tag chosen in a tag box: (trade id, "setup_tag" or "mistake_tag", text).
    void journal_tag_changed(const std::string& trade_id, const std::string& field, const std::string& value);
    //! A journal cell edited (Notes).
    void journal_item_changed(QTableWidgetItem* item);
    void journal_cell_double_clicked(int row, int column);
    void news_cell_double_clicked(int row, int column);

    // ---- texts (the panel's projection and replay zone) ----

    [[nodiscard]] std::string format_money(const instruments::PriceInput& value) const;
    [[nodiscard]] std::string format_price(const std::optional<instruments::PriceInput>& value) const;
    [[nodiscard]] std::string format_quantity(const instruments::QuantityInput& value) const;
    [[nodiscard]] std::string format_time(const storage::TimeValue& value) const;
    [[nodiscard]] std::string date_only(const storage::TimeValue& value) const;
    [[nodiscard]] std::string replay_timezone() const;

    //! A table with one column per header and the standard set-up.
    [[nodiscard]] QTableWidget* build_table(const QStringList& headers, const QString& table_id,
                                            bool multi_select = false);
    //! One centred plain item per value.
    static void set_row(QTableWidget& table, int row, const QStringList& values);

    // ---- positions table (also driven by tests as the user would) ----

    void trade_item_changed(QTableWidgetItem* item);
    //! Puts the level the position has back into its "SL" or "TP" cell after
    //! `typed` was refused, and says why in the window's status bar.
    void refuse_typed_level(QTableWidgetItem& item, const std::string& position_id, const std::string& field,
                            const QString& typed, bool not_a_number);
    void trade_selection_changed();
    void trade_cell_selected(int row, int column);
    void trade_cell_double_clicked(int row, int column);
    //! Opens the row's menu at `position` (viewport coordinates); `run_menu`
    //! shows it and returns the chosen action (tests answer without a pop-up).
    void trade_context_menu_requested(const QPoint& position);
    using MenuRunner = std::function<QAction*(QMenu& menu, const QPoint& global_position)>;
    void set_menu_runner(MenuRunner runner) { menu_runner_ = std::move(runner); }
    //! Runs the modify dialog for the order; `dialog_runner` replaces the modal loop in tests.
    void open_pending_order_modify_dialog(const std::string& order_id, const trading::PendingOrder& order);
    using DialogRunner = std::function<void(QDialog& dialog)>;
    void set_dialog_runner(DialogRunner runner) { dialog_runner_ = std::move(runner); }
    using WarningRunner = std::function<void(QWidget* parent, const QString& title, const QString& text)>;
    void set_warning_runner(WarningRunner runner) { warning_runner_ = std::move(runner); }

private:
    // construction
    void apply_style_sheet();
    void build_trades_tab();
    void build_history_tab();
    void build_performance_view();
    void build_hidden_views();
    void build_news_tab();
    void create_empty_states();
    void configure_ui_preferences();
    void install_shortcuts();
    void configure_accessibility();
    void configure_active_trade_table_layout();
    [[nodiscard]] QWidget* scope() const noexcept;

    // the positions table
    void fill_trade_table(const std::vector<TerminalTradePtr>& open_trades,
                          const std::vector<TerminalPendingOrderPtr>& pending_orders);
    void apply_active_trade_selection();
    //! What a positions row shows besides its current price and profit, as
    //! read from its position or order: a row whose source is the one its cells
    //! were written from has only those two cells written again.
    struct TradeRowSource {
        std::string id;
        bool pending = false;
        bool actionable = false;
        std::string instrument_id;
        core::Decimal quantity;
        std::uint64_t lot_size_bits = 0;
        std::uint64_t entry_bits = 0;
        std::optional<std::uint64_t> stop_loss_bits;
        std::optional<std::uint64_t> take_profit_bits;
        std::string status;
        std::string visible_id;
        std::string direction;
        std::string label;
        bool operator==(const TradeRowSource&) const = default;
    };
    [[nodiscard]] TradeRowSource trade_row_source(const trading::Trade& trade) const;
    [[nodiscard]] TradeRowSource trade_row_source(const trading::PendingOrder& order) const;
    //! Writes the current price and profit cells of a row whose other cells
    //! stand; false when the row has no such cells yet.
    [[nodiscard]] bool put_moving_cells(int row, const QString& current_price, const QString& profit);
    void put_trade_row(int row, const trading::Trade& trade);
    void put_pending_row(int row, const trading::PendingOrder& order);
    void put_row_items(int row, const QStringList& values, const QString& id, const QString& row_type,
                       bool levels_editable);
    //! The current price text of a side, asked once per side and fill.
    [[nodiscard]] QString current_price_cell(std::string_view direction, bool closing);
    [[nodiscard]] QString product_symbol_text(const std::string& instrument_id) const;
    [[nodiscard]] TerminalPendingOrderPtr pending_order_by_id(const std::string& order_id) const;
    void edit_level_cell(const std::string& position_id, int column);
    void row_action_clicked(const QPushButton& button);

    // hooks of the other tabs and views (their contents fill in here)
    void fill_history_table(const std::vector<trading::UniversalHistoryProjection>& history);
    //! The session's ids become `ids` (a new list) or gain its entries from
    //! the count last taken; the ids gained, or nothing for a new list.
    [[nodiscard]] std::optional<std::vector<std::string>> take_session_ids(const TerminalSessionIds& ids);
    //! Fills the hidden views from the sources of the last refresh, once.
    void fill_hidden_views() const;
    //! The refresh's steps after the trades table and the history.
    void refresh_after_history(const std::optional<TerminalAccountInput>& account_summary);
    void fill_journal_view(std::vector<JournalEntry> entries);
    void fill_statistics_view(const core::Json& statistics);
    void fill_account_summary(const TerminalAccountInput& account_summary);
    void apply_account_capital_labels();
    void rebuild_performance_scope_choices();
    void fill_performance_table();
    void sync_news_filters();
    void fill_news_table();
    // journal, statistics and News views
    void build_journal_view();
    void build_statistics_view();
    void build_analytics_view();
    void sync_journal_filters();
    void journal_filter_changed();
    //! The tag box of the cell, made on first use and refilled on every fill.
    //! Gives the journal rows on screen, and a band around them, their tag
    //! boxes and screenshot buttons and takes them from the rows outside it;
    //! `refill` writes the contents of those kept too.
    void sync_journal_row_widgets(bool refill);
    void build_tag_combo(int row, int column, const std::string& trade_id, const std::string& field,
                         const std::string& value);
    void fill_analytics_tables();
    void news_filters_edited();
    [[nodiscard]] std::string news_display_time(const core::Json& event, core::UtcTime instant) const;
    void open_export_menu();
    void focus_history_search();
    void open_focused_details();
    void request_history_details(int row);

    TerminalPanelOptions options_;
    std::unique_ptr<tav::ui::ProductionUISettings> own_settings_;
    tav::ui::ProductionUISettings* settings_ = nullptr;
    QTabWidget* tabs_ = nullptr;
    tav::ui::ShortcutRegistry* shortcuts_ = nullptr;
    QShortcut* return_shortcut_ = nullptr;

    QWidget* trades_page_ = nullptr;
    QGridLayout* account_summary_grid_ = nullptr;
    QTableWidget* trade_table_ = nullptr;
    QWidget* history_page_ = nullptr;
    QVBoxLayout* history_layout_ = nullptr;
    QTableView* history_table_ = nullptr;
    QWidget* performance_view_ = nullptr;
    QTableWidget* performance_table_ = nullptr;
    QWidget* journal_view_ = nullptr;
    QWidget* statistics_view_ = nullptr;
    QWidget* analytics_view_ = nullptr;
    QWidget* news_page_ = nullptr;
    QTableWidget* news_table_ = nullptr;
    // journal, statistics and News views
    QTableWidget* journal_table_ = nullptr;
    QComboBox* setup_filter_ = nullptr;
    QComboBox* mistake_filter_ = nullptr;
    QComboBox* direction_filter_ = nullptr;
    std::vector<std::pair<std::string, QLabel*>> stat_labels_;
    QTableWidget* setup_analytics_table_ = nullptr;
    QTableWidget* mistake_analytics_table_ = nullptr;
    TerminalEquityCurve* equity_curve_ = nullptr;
    QCheckBox* news_upcoming_check_ = nullptr;
    QCheckBox* news_current_check_ = nullptr;
    QCheckBox* news_previous_check_ = nullptr;
    QComboBox* news_currency_filter_ = nullptr;
    QComboBox* news_impact_filter_ = nullptr;
    QLineEdit* news_search_input_ = nullptr;
    //! Tables with a stored layout, in the order of their preference ids.
    std::vector<std::pair<QString, QPointer<QTableView>>> preference_tables_;
    std::vector<std::pair<QString, tav::ui::TableEmptyState*>> empty_states_;

    std::optional<instruments::TradeUiProjection> trade_ui_;
    std::optional<std::string> active_trade_id_;
    trading::PositionSelectionModel position_selection_;
    trading::PendingOrderSelectionModel pending_order_selection_;
    std::optional<std::string> history_record_id_;
    std::vector<trading::HistoryRowPtr> history_rows_;
    //! Record id (the row's own text) to the row.
    std::unordered_map<std::string_view, const trading::HistoryRow*> history_by_id_;
    std::vector<std::string> session_trade_ids_;
    //! The generation and length of the workspace's id list last taken.
    std::optional<std::pair<std::uint64_t, std::size_t>> session_ids_taken_;
    //! What the hidden views are to be filled from, until they are.
    mutable std::optional<TerminalHiddenViewSources> hidden_view_sources_;
    std::optional<PerformanceSummary> performance_summary_;
    bool loading_trades_ = false;
    //! The current price texts of the fill under way, by side and closing.
    std::map<std::pair<std::string, bool>, QString> fill_current_prices_;
    //! The sources the positions rows were written from, in row order, and
    //! the presentation they were written with.
    std::vector<TradeRowSource> shown_trade_rows_;
    std::optional<instruments::TradeUiProjection> shown_trade_rows_presentation_;
    bool loading_journal_ = false;
    bool journal_editor_active_ = false;
    std::optional<std::vector<JournalEntry>> pending_journal_entries_;
    std::vector<JournalEntry> all_journal_entries_;
    //! The entries of the journal table's rows, in row order (into all_journal_entries_).
    std::vector<const JournalEntry*> journal_rows_;
    //! The rows that hold tag boxes and screenshot buttons (empty when first > second).
    std::pair<int, int> journal_widget_rows_{0, -1};
    static constexpr int JOURNAL_WIDGET_ROW_MARGIN = 20;
    static constexpr int JOURNAL_WIDGET_MIN_ROWS = 64;
    core::Json statistics_ = core::Json::object();
    std::vector<core::Json> news_events_;
    std::optional<core::UtcTime> news_current_time_utc_;
    std::function<std::string(const core::Json&)> news_display_time_callback_;
    std::optional<std::string> news_refresh_key_;
    std::vector<TerminalTradePtr> current_position_rows_;
    std::vector<TerminalPendingOrderPtr> current_pending_order_rows_;
    std::optional<TerminalAccountInput> last_account_summary_;

    MenuRunner menu_runner_;
    DialogRunner dialog_runner_;
    WarningRunner warning_runner_;

    friend class TerminalHistoryTab;
    friend class TerminalAccountSummary;
    friend class TerminalPerformanceView;
    std::unique_ptr<TerminalHistoryTab> history_tab_;
    std::unique_ptr<TerminalAccountSummary> account_summary_;
    std::unique_ptr<TerminalPerformanceView> performance_view_state_;
};

}  // namespace tav::journal
