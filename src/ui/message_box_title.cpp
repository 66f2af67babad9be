// ui/message_box_title.cpp
#include "ui/message_box_title.hpp"

#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>

namespace tav::ui {

int title_bar_width(const QMessageBox& box) {
    QFont font = box.font();
    font.setBold(true);
    return QFontMetrics(font).horizontalAdvance(box.windowTitle()) + TITLE_BAR_DECORATION_WIDTH;
}

void keep_title_readable(QMessageBox& box) {
    // A message box sizes itself from its layout and ignores a minimum width
    // set on it: a spacer across the layout's columns holds it open.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
        grid->addItem(new QSpacerItem(title_bar_width(box), 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                      grid->rowCount(), 0, 1, grid->columnCount());
    }
}

}  // namespace tav::ui
