// setup/ui/wizard_context_card.cpp
#include "setup/ui/wizard_context_card.hpp"

#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "setup/replay_settings_rules.hpp"
#include "setup/ui/wizard_page_frame.hpp"

namespace tav::setup_ui {
namespace {

QString not_available() { return QString::fromLatin1(setup::NOT_AVAILABLE_TEXT.data(), setup::NOT_AVAILABLE_TEXT.size()); }

}  // namespace

WizardContextCard::WizardContextCard(const QStringList& labels, int per_row) {
    QVBoxLayout* body = nullptr;
    frame_ = make_settings_card(QStringLiteral("Replay Context"), &body);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(18);
    grid->setVerticalSpacing(8);
    for (int index = 0; index < labels.size(); ++index) {
        auto* pair = new QVBoxLayout;
        pair->setContentsMargins(0, 0, 0, 0);
        pair->setSpacing(2);
        pair->addWidget(make_section_label(labels.at(index)));
        QLabel* value = make_detail_value(not_available());
        pair->addWidget(value);
        grid->addLayout(pair, index / per_row, index % per_row);
        values_.insert(labels.at(index), value);
    }
    body->addLayout(grid);
}

void WizardContextCard::set_value(const QString& label, const QString& value) {
    if (QLabel* target = values_.value(label, nullptr)) {
        target->setText(value.isEmpty() ? not_available() : value);
    }
}

QString WizardContextCard::value(const QString& label) const {
    const QLabel* target = values_.value(label, nullptr);
    return target != nullptr ? target->text() : QString();
}

}  // namespace tav::setup_ui
