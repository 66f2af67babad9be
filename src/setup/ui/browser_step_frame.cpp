// setup/ui/browser_step_frame.cpp
#include "setup/ui/browser_step_frame.hpp"

#include <QBoxLayout>
#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>

namespace tav::setup_ui {

QPushButton* make_secondary_button(const QString& text) {
    auto* button = new QPushButton(text);
    button->setObjectName(QStringLiteral("WizardSecondaryButton"));
    return button;
}

BrowserFrame make_browser_frame(const QString& empty_text) {
    BrowserFrame frame;
    frame.host = new QWidget;
    frame.browser = new QBoxLayout(QBoxLayout::LeftToRight, frame.host);
    frame.browser->setContentsMargins(0, 0, 0, 0);
    frame.browser->setSpacing(14);

    frame.panel = new QFrame;
    frame.panel->setObjectName(QStringLiteral("WizardBrowserPanel"));
    frame.panel_layout = new QVBoxLayout(frame.panel);
    frame.panel_layout->setContentsMargins(12, 12, 12, 12);
    frame.panel_layout->setSpacing(8);
    frame.list = new QListWidget;
    frame.list->setObjectName(QStringLiteral("SymbolBrowserList"));
    frame.list->setSelectionMode(QAbstractItemView::SingleSelection);
    frame.list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    frame.panel_layout->addWidget(frame.list, 1);
    frame.empty_label = new QLabel(empty_text);
    frame.empty_label->setAlignment(Qt::AlignCenter);
    frame.empty_label->setWordWrap(true);
    frame.panel_layout->addWidget(frame.empty_label);
    return frame;
}

DetailsPanel make_details_panel(const QString& title, const DetailsPanelLook& look) {
    DetailsPanel panel;
    panel.frame = new QFrame;
    panel.frame->setObjectName(QStringLiteral("WizardDetailsPanel"));
    panel.frame->setMinimumWidth(look.minimum_width);
    panel.frame->setMaximumWidth(look.maximum_width);
    panel.layout = new QVBoxLayout(panel.frame);
    panel.layout->setContentsMargins(look.margin_x, look.margin_y, look.margin_x, look.margin_y);
    panel.layout->setSpacing(look.spacing);
    panel.title = new QLabel(title);
    panel.title->setObjectName(QStringLiteral("WizardOutlineTitle"));
    panel.layout->addWidget(panel.title);
    return panel;
}

void add_list_row(QListWidget& list, QWidget* row, const QString& key) {
    auto* item = new QListWidgetItem(&list);
    item->setData(Qt::UserRole, key);
    item->setSizeHint(row->sizeHint());
    list.setItemWidget(item, row);
}

void clear_list_rows(QListWidget& list) {
    const QSignalBlocker blocker(&list);
    list.clear();
}

void make_key_current(QListWidget& list, const QString& key) {
    for (int index = 0; index < list.count(); ++index) {
        QListWidgetItem* item = list.item(index);
        if (item->data(Qt::UserRole).toString() == key) {
            list.setCurrentItem(item);
            return;
        }
    }
}

QString list_item_key(const QListWidgetItem* item) {
    return item != nullptr ? item->data(Qt::UserRole).toString() : QString();
}

}  // namespace tav::setup_ui
