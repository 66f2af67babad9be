// ui/production_ux.hpp
//
// The shared conventions of the widget interface: the interface metrics, the
// standard set-up of read-only data tables, their stable column ids, row
// copying and the standard wording of a failed user action.
#pragma once

#include <QSize>
#include <QString>

class QHeaderView;
class QTableView;
class QTableWidget;

namespace tav::ui {

//! Interface metrics in device-independent pixels.
struct ProductionUXPolicy {
    int standard_margin = 8;
    int standard_spacing = 6;
    int compact_spacing = 4;
    int dialog_margin = 18;
    int section_spacing = 12;
    int table_row_height = 28;
    int table_header_height = 30;
    int button_height = 30;
    int input_height = 28;
    int icon_size = 16;
    int minimum_column_width = 40;
    QSize minimum_main_window = QSize(1024, 640);
};

inline const ProductionUXPolicy PRODUCTION_UX{};

//! The notice policy of the interface. Stated, not consulted: each notice picks
//! its presentation where it is raised.
struct NotificationPolicy {
    bool success_modal = false;
    bool information_modal = false;
    bool warning_modal = false;
    bool error_modal = true;
    bool confirmation_modal = true;
    int transient_duration_ms = 5000;
};

inline constexpr NotificationPolicy PRODUCTION_NOTIFICATIONS{};

//! The accessible name of a table id: the known names, else the id in title
//! case and " table" ("setup_analytics" gives "Setup_Analytics table").
[[nodiscard]] QString table_accessible_name(const QString& table_id);

//! Python-style title case: the first letter after every non-letter upper-cased.
[[nodiscard]] QString title_case(const QString& text);

//! The stable id of a header text: case-folded, runs of anything but a-z and
//! 0-9 turned into one underscore, underscores stripped; "column_{index}" when
//! nothing is left. "Net P/L" gives "net_p_l".
[[nodiscard]] QString stable_column_id_for_text(const QString& header_text, int logical_index);

//! The stable id of a table column (its header text, or none).
[[nodiscard]] QString stable_column_id(const QTableView& table, int logical_index);

//! Applies the standard read-only table set-up (a table with items gets its
//! header texts as their tooltips; a model gives its own).
void configure_production_table(QTableView& table, const QString& table_id, bool multi_select = false);

//! The width a header section needs to show its text whole, in the header's
//! style (the style sheet's padding and font included), without a sort arrow.
[[nodiscard]] int header_text_width(const QHeaderView& header, int logical_index);

//! Gives the column `width`, or the width its header text needs when that is more.
void set_default_column_width(QTableView& table, int column, int width);

//! Copies the selected rows (visible columns, logical order, tab and line feed
//! separated) to the clipboard when there is anything, and returns the text.
QString copy_selected_rows(const QTableWidget& table);

//! The standard failure text of a user action.
[[nodiscard]] QString safe_ui_error(const QString& action);

}  // namespace tav::ui
