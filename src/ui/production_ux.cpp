// ui/production_ux.cpp
#include "ui/production_ux.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionHeader>
#include <QTableWidget>
#include <algorithm>
#include <set>

namespace tav::ui {

QString title_case(const QString& text) {
    QString result;
    result.reserve(text.size());
    bool after_letter = false;
    for (const QChar c : text) {
        if (c.isLetter()) {
            result.append(after_letter ? c.toLower() : c.toUpper());
            after_letter = true;
        } else {
            result.append(c);
            after_letter = false;
        }
    }
    return result;
}

QString table_accessible_name(const QString& table_id) {
    if (table_id == QLatin1String("positions")) {
        return QStringLiteral("Open positions and pending orders table");
    }
    if (table_id == QLatin1String("history")) {
        return QStringLiteral("Trade history table");
    }
    if (table_id == QLatin1String("performance")) {
        return QStringLiteral("Segmented performance table");
    }
    if (table_id == QLatin1String("journal")) {
        return QStringLiteral("Trade journal table");
    }
    if (table_id == QLatin1String("news")) {
        return QStringLiteral("Economic news table");
    }
    return title_case(table_id) + QStringLiteral(" table");
}

QString stable_column_id_for_text(const QString& header_text, int logical_index) {
    const QString folded = header_text.toCaseFolded();
    QString id;
    id.reserve(folded.size());
    bool in_run = false;
    for (const QChar c : folded) {
        const char16_t u = c.unicode();
        if ((u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9')) {
            id.append(c);
            in_run = false;
        } else if (!in_run) {
            id.append(QLatin1Char('_'));
            in_run = true;
        }
    }
    while (id.startsWith(QLatin1Char('_'))) {
        id.remove(0, 1);
    }
    while (id.endsWith(QLatin1Char('_'))) {
        id.chop(1);
    }
    if (id.isEmpty()) {
        return QStringLiteral("column_%1").arg(logical_index);
    }
    return id;
}

QString stable_column_id(const QTableView& table, int logical_index) {
    const QAbstractItemModel* model = table.model();
    const QVariant header =
        model != nullptr ? model->headerData(logical_index, Qt::Horizontal, Qt::DisplayRole) : QVariant();
    const QString text = header.isValid() ? header.toString() : QStringLiteral("column_%1").arg(logical_index);
    return stable_column_id_for_text(text, logical_index);
}

namespace {
//! Padding, borders and a little air around a header text, in pixels.
constexpr int HEADER_TEXT_ROOM = 24;
}  // namespace

int header_text_width(const QHeaderView& header, int logical_index) {
    const QAbstractItemModel* model = header.model();
    if (model == nullptr) {
        return 0;
    }
    QStyleOptionHeader option;
    option.initFrom(&header);
    option.section = logical_index;
    option.orientation = header.orientation();
    option.text = model->headerData(logical_index, header.orientation(), Qt::DisplayRole).toString();
    option.fontMetrics = QFontMetrics(header.font());
    const int styled = header.style()->sizeFromContents(QStyle::CT_HeaderSection, &option, QSize(), &header).width();
    // The sheets paint header texts bold; a style that measures them in the
    // header's plain font gives too little, so the bold text's own width with
    // room for padding and borders is the floor.
    QFont bold = header.font();
    bold.setWeight(QFont::Bold);
    return std::max(styled, QFontMetrics(bold).horizontalAdvance(option.text) + HEADER_TEXT_ROOM);
}

void set_default_column_width(QTableView& table, int column, int width) {
    table.setColumnWidth(column, std::max(width, header_text_width(*table.horizontalHeader(), column)));
}

void configure_production_table(QTableView& table, const QString& table_id, bool multi_select) {
    table.setProperty("productionTableId", table_id);
    table.setAccessibleName(table_accessible_name(table_id));

    table.setEditTriggers(QAbstractItemView::NoEditTriggers);
    table.setSelectionBehavior(QAbstractItemView::SelectRows);
    table.setSelectionMode(multi_select ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
    table.setAlternatingRowColors(true);
    table.setWordWrap(false);
    table.setTextElideMode(Qt::ElideRight);
    table.setFocusPolicy(Qt::StrongFocus);

    QHeaderView* vertical = table.verticalHeader();
    vertical->setVisible(false);
    vertical->setDefaultSectionSize(PRODUCTION_UX.table_row_height);
    vertical->setMinimumSectionSize(PRODUCTION_UX.table_row_height);

    QHeaderView* horizontal = table.horizontalHeader();
    horizontal->setMinimumHeight(PRODUCTION_UX.table_header_height);
    horizontal->setSectionsClickable(true);
    horizontal->setSectionsMovable(true);
    horizontal->setSortIndicatorShown(table.isSortingEnabled());
    horizontal->setSectionResizeMode(QHeaderView::Interactive);

    if (auto* items = qobject_cast<QTableWidget*>(&table)) {
        for (int column = 0; column < items->columnCount(); ++column) {
            if (QTableWidgetItem* item = items->horizontalHeaderItem(column)) {
                item->setToolTip(item->text());
            }
        }
    }
}

namespace {

QString cell_widget_text(const QWidget* widget) {
    if (widget == nullptr) {
        return {};
    }
    if (const auto* label = qobject_cast<const QLabel*>(widget)) {
        return label->text();
    }
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) {
        return button->text();
    }
    if (const auto* edit = qobject_cast<const QLineEdit*>(widget)) {
        return edit->text();
    }
    const QVariant text = widget->property("text");
    return text.canConvert<QString>() ? text.toString() : QString();
}

}  // namespace

QString copy_selected_rows(const QTableWidget& table) {
    const QItemSelectionModel* selection = table.selectionModel();
    if (selection == nullptr) {
        return {};
    }
    std::set<int> rows;
    for (const QModelIndex& index : selection->selectedRows()) {
        rows.insert(index.row());
    }
    QStringList lines;
    for (const int row : rows) {
        QStringList cells;
        for (int column = 0; column < table.columnCount(); ++column) {
            if (table.isColumnHidden(column)) {
                continue;
            }
            if (const QTableWidgetItem* item = table.item(row, column)) {
                cells.append(item->text());
            } else {
                cells.append(cell_widget_text(table.cellWidget(row, column)));
            }
        }
        lines.append(cells.join(QLatin1Char('\t')));
    }
    const QString text = lines.join(QLatin1Char('\n'));
    if (!text.isEmpty()) {
        if (QClipboard* clipboard = QGuiApplication::clipboard()) {
            clipboard->setText(text);
        }
    }
    return text;
}

QString safe_ui_error(const QString& action) {
    return QStringLiteral("%1 failed.\n\nThe simulator and trading data were not changed. Try again, choose another "
                          "location, or close the destination file if it is open.")
        .arg(action);
}

}  // namespace tav::ui
