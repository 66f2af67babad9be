// providers/ui/ManagerRecordsTable.hpp
//
// The read-only record tables of the manager window's pages: whole-row
// selection, no editing, no row numbers, the last column stretched. After a
// fill, `fit_record_columns` widens every other column to its header and
// texts (up to a limit), so a short column is never cut while the last one
// takes the rest of the width.
#pragma once

#include <QAbstractItemView>
#include <QHeaderView>
#include <QStringList>
#include <QTableWidget>
#include <array>
#include <cstddef>
#include <string_view>

namespace tav::providers::ui {

template <std::size_t N>
QTableWidget* records_table(const std::array<std::string_view, N>& columns) {
    auto* table = new QTableWidget(0, static_cast<int>(N));
    table->setObjectName(QStringLiteral("DataManagerTable"));
    QStringList headers;
    for (std::string_view column : columns) {
        headers << QString::fromUtf8(column.data(), static_cast<qsizetype>(column.size()));
    }
    table->setHorizontalHeaderLabels(headers);
    table->verticalHeader()->setVisible(false);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    table->horizontalHeader()->setStretchLastSection(true);
    return table;
}

//! The widest a fitted column grows; a longer text is cut and shown whole in its cell's tooltip.
inline constexpr int RECORDS_COLUMN_FIT_LIMIT = 360;

//! Every column but the last takes the width of its header and texts, at most the limit.
inline void fit_record_columns(QTableWidget& table) {
    for (int column = 0; column + 1 < table.columnCount(); ++column) {
        if (table.isColumnHidden(column)) continue;
        table.resizeColumnToContents(column);
        if (table.columnWidth(column) <= RECORDS_COLUMN_FIT_LIMIT) continue;
        table.setColumnWidth(column, RECORDS_COLUMN_FIT_LIMIT);
        for (int row = 0; row < table.rowCount(); ++row) {
            if (QTableWidgetItem* item = table.item(row, column); item != nullptr && item->toolTip().isEmpty()) {
                item->setToolTip(item->text());
            }
        }
    }
}

}  // namespace tav::providers::ui
