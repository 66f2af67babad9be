// ui/VerticalScrollArea.cpp
#include "ui/VerticalScrollArea.hpp"

#include <QFrame>
#include <QScrollArea>

namespace tav::ui {

QScrollArea* vertical_scroll_area(QWidget* content, const QString& object_name, QWidget* parent) {
    auto* scroll = new QScrollArea(parent);
    scroll->setObjectName(object_name);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(content);
    return scroll;
}

}  // namespace tav::ui
