// providers/ui/ManagerRecordsTable.hpp
//
// The read-only record tables of the manager window's pages: whole-row
// selection, no editing, no row numbers, the last column stretched.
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

}  // namespace tav::providers::ui
