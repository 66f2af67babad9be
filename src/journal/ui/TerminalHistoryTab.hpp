// journal/ui/TerminalHistoryTab.hpp
//
// The terminal panel's History tab: the metric bar of the filtered rows, the
// search and the eight advanced filters, the column chooser, the 24-column
// table with its details, context menu and copy, and the Export menu. The
// panel owns one and hands it every history refresh; the tab reads the
// panel's rows, session ids and formats and calls its export callback.
//
// GUI thread only. Every slot is an exception boundary.
#pragma once

#include <QObject>
#include <QString>

#include <array>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/Decimal.hpp"
#include "journal/ui/TerminalHistoryFilter.hpp"
#include "trading/history/UniversalHistoryProjection.hpp"

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPoint;
class QPushButton;
class QTableWidget;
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

class TerminalHistoryTab {
public:
    //! Builds the tab's widgets into the panel's History page.
    explicit TerminalHistoryTab(TerminalPanel& panel);
    TerminalHistoryTab(const TerminalHistoryTab&) = delete;
    TerminalHistoryTab& operator=(const TerminalHistoryTab&) = delete;
    ~TerminalHistoryTab();

    //! Stores the rows (unique by record id) and refills with the current filters.
    void fill(const std::vector<trading::UniversalHistoryProjection>& history);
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
    //! The money text of a row ("Unavailable" when absent or not formattable).
    [[nodiscard]] std::string money_text(const trading::UniversalHistoryProjection& row,
                                         const std::optional<core::Decimal>& value) const;
    [[nodiscard]] static std::string price_text(const trading::UniversalHistoryProjection& row,
                                                const std::optional<core::Decimal>& value);
    //! Refills the metric bar from the summary of `rows`.
    void fill_metric_bar(const std::vector<const trading::UniversalHistoryProjection*>& rows);

private:
    void build();
    void sync_options();
    void update_filter_button();
    void write_row(int table_row, const trading::UniversalHistoryProjection& row);
    //! Widens each column at least as wide as its default to its texts (up to
    //! a bound), never narrower; a column the user narrowed keeps its width.
    void widen_columns_to_texts(QTableWidget& table);
    void save_layout();
    [[nodiscard]] std::string time_text(const std::optional<core::UtcTime>& instant) const;
    [[nodiscard]] std::vector<std::string> selected_record_ids() const;
    [[nodiscard]] const trading::UniversalHistoryProjection* find_row(const std::string& record_id) const;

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
};

}  // namespace tav::journal
