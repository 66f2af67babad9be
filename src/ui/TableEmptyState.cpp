// ui/TableEmptyState.cpp
#include "ui/TableEmptyState.hpp"

#include <QEvent>
#include <QLabel>
#include <QTableView>

namespace tav::ui {

TableEmptyState::TableEmptyState(QTableView& table) : QObject(&table), table_(&table) {
    auto* label = new QLabel(table.viewport());
    label->setObjectName(QStringLiteral("TableEmptyState"));
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->setAccessibleName(table.accessibleName() + QStringLiteral(" empty state"));
    label->hide();
    label_ = label;
    viewport_ = table.viewport();
    viewport_->installEventFilter(this);
}

void TableEmptyState::show(const QString& title, const QString& detail) {
    if (!table_ || !label_) {
        return;
    }
    label_->setText(detail.isEmpty() ? title : title + QLatin1Char('\n') + detail);
    label_->setGeometry(table_->viewport()->rect());
    label_->setVisible(table_->model() == nullptr || table_->model()->rowCount() == 0);
    label_->raise();
}

void TableEmptyState::hide() {
    if (label_) {
        label_->hide();
    }
}

bool TableEmptyState::eventFilter(QObject* watched, QEvent* event) {
    if (viewport_ && watched == viewport_.get() &&
        (event->type() == QEvent::Resize || event->type() == QEvent::Show)) {
        if (label_) {
            label_->setGeometry(viewport_->rect());
        }
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace tav::ui
