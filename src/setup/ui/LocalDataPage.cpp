// setup/ui/LocalDataPage.cpp
#include "setup/ui/LocalDataPage.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tav::setup_ui {

LocalDataPage::LocalDataPage(QPushButton& browse_button, QLabel& file_label, QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(5);
    auto* caption = new QLabel(QStringLiteral("LOCAL DATA"));
    caption->setObjectName(QStringLiteral("SectionLabel"));
    layout->addWidget(caption);
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    row->addWidget(&browse_button);
    row->addWidget(&file_label, 1);
    layout->addLayout(row);
    layout->addStretch(1);
}

}  // namespace tav::setup_ui
