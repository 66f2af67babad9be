// journal/ui/TerminalHistoryTab.hpp
//
// The terminal panel's History tab: the metric bar of the filtered rows, the
// search and the eight advanced filters, the column chooser, the 24-column
// table with its details, context menu and copy, and the Export menu. The
// panel owns one and hands it every history refresh; the tab reads the
// panel's rows, session ids and formats and calls its export callback.
//
// A refresh that brings the changes since the last one (see
// trading/history/UniversalHistoryRows.hpp) is followed row by row: each
// row that came is tested against the filters and put where the table's
// order places it, each one that went is taken out, and the metric bar's
// figures take the row in. Everything is worked out again over all rows when
// the changes cannot be followed that way: a refresh of all rows, a change of
// a filter, a Period window or a filter list that moved, a row of a shown
// position taken out. Either way the table, the count and the metric bar
// show exactly what a fill of all rows would.
//
// GUI thread only. Every slot is an exception boundary.
#pragma once

#include <QObject>
#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/Decimal.hpp"
#include "journal/AccountAnalytics.hpp"
#include "journal/ui/TerminalHistoryFilter.hpp"
#include "trading/history/UniversalHistoryProjection.hpp"
#include "trading/history/UniversalHistoryRows.hpp"

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPoint;
class QPushButton;
class QTableView;
class QWidget;

namespace tav::journal {

class TerminalPanel;

struct HistoryColumn {
    std::string_view title;
    int width;
};

inline constexpr std::array<HistoryColumn, 24> HISTORY_COLUMNS = {{
    {"Open Time", 142},   {"Close Time", 142},   {"Symbol", 92},      {"Market", 82},      {"Side", 64},
    {"Size", 82},         {"Entry", 86},         {"Exit", 86},        {"Stop Loss", 86},   {"Take Profit", 86},
    {"Net P/L", 104},     {"R Multiple", 82},    {"Duration", 84},    {"Close Reason", 96}, {"Status", 82},
    {"Order Number", 104}, {"Position ID", 118}, {"Product", 92},     {"Exchange", 82},    {"Gross P/L", 104},
    {"Commission", 96},   {"Broker Charges", 112}, {"Swap", 82},      {"Record Type", 96},
}};
//! Columns 0 to HISTORY_DEFAULT_COLUMN_COUNT - 1 are visible by default.
inline constexpr int HISTORY_DEFAULT_COLUMN_COUNT = 15;
inline constexpr std::array<int, 6> HISTORY_ESSENTIAL_COLUMNS = {0, 2, 4, 10, 13, 14};
inline constexpr const char* HISTORY_SETTINGS_ID = "professional_history_v1";
inline constexpr const char* HISTORY_POSITIVE = "#35C98A";
inline constexpr const char* HISTORY_NEGATIVE = "#FF6B75";
inline constexpr const char* HISTORY_NEUTRAL = "#AEB8C7";
inline constexpr const char* HISTORY_BUY = "#5CA8FF";
inline constexpr const char* HISTORY_SELL = "#FF8A96";

//! The Export menu's entries: text, kind, scope.
struct HistoryExportEntry {
    std::string_view text;
    std::string_view kind;
    std::string_view scope;
};
inline constexpr std::array<HistoryExportEntry, 9> HISTORY_EXPORT_ENTRIES = {{
    {"Export Filtered History", "history", "filtered_history"},
    {"Export All History", "history", "all_history"},
    {"Export Performance Summary", "performance", "performance_scope"},
    {"Export Account Snapshot", "account", "current_snapshot"},
    {"Export Open Positions", "open_positions", "current_snapshot"},
    {"Export Pending Orders", "pending_orders", "current_snapshot"},
    {"Export Universal JSON", "json", "performance_scope"},
    {"Export Printable HTML", "html", "performance_scope"},
    {"Export Complete Report", "package", "performance_scope"},
}};

class TerminalHistoryModel;

class TerminalHistoryTab {
public:
    //! Builds the tab's widgets into the panel's History page.
    explicit TerminalHistoryTab(TerminalPanel& panel);
    TerminalHistoryTab(const TerminalHistoryTab&) = delete;
    TerminalHistoryTab& operator=(const TerminalHistoryTab&) = delete;
    ~TerminalHistoryTab();

    //! Stores the rows (unique by record id, in their order) and refills
    //! with the current filters.
    void fill(const std::vector<trading::UniversalHistoryProjection>& history);
    //! The rows of the history in their order, with the changes since the
    //! rows last given (none: take them whole). `new_session_ids` are the
    //! session's trade ids added since (the panel holds them all).
    void update(const std::vector<trading::HistoryRowPtr>& rows, const trading::HistoryRowChanges* changes,
                const std::vector<std::string>& new_session_ids, bool session_ids_replaced);
    //! Refills from the stored rows.
    void refill();
    void clear_filters();
    void toggle_advanced_filters();
    [[nodiscard]] std::size_t active_filter_count() const;
    [[nodiscard]] TerminalHistoryFilter filter() const;
    //! The nine control texts as (key, text): "history_type", "market", "symbol",
    //! "direction", "result", "status", "close_reason", "date_range", "search".
    [[nodiscard]] std::vector<std::pair<std::string, std::string>> filter_texts() const;
    //! The rows passing the filters, in history order.
    [[nodiscard]] std::vector<const trading::UniversalHistoryProjection*> filtered_rows() const;
    //! The rows the table shows, top to bottom.
    [[nodiscard]] std::vector<const trading::UniversalHistoryProjection*> shown_rows() const;
    //! The summary of the rows passing the filters (the metric bar's).
    [[nodiscard]] PerformanceSummary summary() const;
    [[nodiscard]] QTableView* table() const noexcept { return table_; }
    [[nodiscard]] TerminalHistoryModel& model() const noexcept { return *model_; }
    void focus_search();
    void open_export_menu();
    void request_export(std::string_view kind, std::string_view scope);
    void request_details(int row);
    void context_menu_requested(const QPoint& position);
    void set_column_visible(int column, bool visible);
    void restore_recommended_columns();
    void sync_column_menu();

    [[nodiscard]] QMenu* column_menu() const noexcept { return column_menu_; }
    [[nodiscard]] QMenu* export_menu() const noexcept { return export_menu_; }
    [[nodiscard]] QPushButton* export_button() const noexcept { return export_button_; }
    [[nodiscard]] QPushButton* filters_button() const noexcept { return filters_button_; }
    [[nodiscard]] QLabel* count_label() const noexcept { return count_label_; }
    [[nodiscard]] QWidget* advanced_panel() const noexcept { return advanced_panel_; }
    //! The metric bar's labels: Total Trades, Win Rate, Net P/L, Profit Factor, Avg Hold.
    [[nodiscard]] const std::array<QLabel*, 5>& metric_labels() const noexcept { return metric_labels_; }
    [[nodiscard]] const std::map<int, QAction*>& column_actions() const noexcept { return column_actions_; }
    //! Shows the summary of the filtered rows in the metric bar; it becomes
    //! the panel's current performance summary.
    void fill_metric_bar();

private:
    //! The count of each value a filter list offers.
    using ValueCounts = std::map<std::string, std::size_t, std::less<>>;

    void build();
    //! Rebuilds the Market, Status and Close lists from the counts; true when
    //! a list's selection was no longer offered (it went back to "All").
    bool sync_options();
    void update_filter_button();
    //! Takes a row into the stored rows and their counts, or out of them;
    //! true when a filter list's values changed.
    bool store(const trading::HistoryRowPtr& row);
    bool unstore(const trading::HistoryRowPtr& row);
    void clear_store();
    [[nodiscard]] std::optional<core::UtcTime> reference() const;
    //! Shows a row that passes the filters.
    void show_if_passing(const trading::HistoryRow* row);
    //! Recounts the metric bar's figures over the shown rows.
    void recount_shown();
    //! The count label, the empty state, the remembered row, the filter
    //! button, the column widths and the metric bar after rows changed.
    void finish_fill();
    //! Widens each column at least as wide as its default to its texts (up to
    //! a bound), never narrower; a column the user narrowed keeps its width.
    void widen_columns_to_texts(QTableView& table);
    void save_layout();
    [[nodiscard]] std::vector<std::string> selected_record_ids() const;
    [[nodiscard]] std::vector<int> selected_rows() const;
    [[nodiscard]] const trading::UniversalHistoryProjection* find_row(const std::string& record_id) const;
    [[nodiscard]] std::string record_id_at(int row) const;

    TerminalPanel& panel_;
    //! The context of every connection: they end with this object.
    QObject guard_;
    bool expanded_ = false;
    std::array<QLabel*, 5> metric_labels_{};
    QLineEdit* search_ = nullptr;
    QPushButton* filters_button_ = nullptr;
    QPushButton* columns_button_ = nullptr;
    QMenu* column_menu_ = nullptr;
    QLabel* count_label_ = nullptr;
    QPushButton* export_button_ = nullptr;
    QMenu* export_menu_ = nullptr;
    QWidget* advanced_panel_ = nullptr;
    QComboBox* period_ = nullptr;
    QComboBox* market_ = nullptr;
    QLineEdit* symbol_ = nullptr;
    QComboBox* side_ = nullptr;
    QComboBox* result_ = nullptr;
    QComboBox* status_ = nullptr;
    QComboBox* close_ = nullptr;
    QComboBox* records_ = nullptr;
    std::map<int, QAction*> column_actions_;
    //! Each column's default width; a column narrower than it was sized by the user.
    std::array<int, HISTORY_COLUMNS.size()> default_widths_{};
    QTableView* table_ = nullptr;
    TerminalHistoryModel* model_ = nullptr;
    //! True while the tab changes the table's rows: the selection it moves is
    //! not the user's.
    bool changing_rows_ = false;

    //! The sequence of the last changes taken (see HistoryRowChanges).
    std::uint64_t sequence_ = 0;
    ValueCounts markets_;
    ValueCounts statuses_;
    ValueCounts reasons_;
    //! The latest event time of the stored rows (the Period's reference);
    //! looked for again when a row holding it was taken out.
    mutable std::optional<core::UtcTime> reference_;
    mutable bool reference_stale_ = false;
    //! The stored rows of each trade id (a row's trade and parent trade ids, the rows' own texts).
    std::unordered_map<std::string_view, std::vector<const trading::HistoryRow*>> rows_of_trade_;
    //! The session's trade ids, for the filter's tests.
    std::unordered_set<std::string> session_ids_;
    //! The filters' tests of the last fill and the Period window they hold.
    std::optional<TerminalHistoryRowFilter> tests_;
    std::optional<std::int64_t> window_key_;
    //! Over the shown rows: the metric bar's summary and the hold times of
    //! the completed rows.
    PerformanceAccumulator shown_summary_;
    long long hold_microseconds_ = 0;
    long long hold_count_ = 0;
};

}  // namespace tav::journal
