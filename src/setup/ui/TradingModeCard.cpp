// setup/ui/TradingModeCard.cpp
#include "setup/ui/TradingModeCard.hpp"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

#include "setup/ui/wizard_page_frame.hpp"

namespace tav::setup_ui {
namespace {

QLabel* trading_mode_card_named_label(const QString& text, const char* name, bool wrap) {
    auto* label = new QLabel(text);
    label->setObjectName(QString::fromLatin1(name));
    label->setWordWrap(wrap);
    return label;
}

}  // namespace

TradingModeCard::TradingModeCard(const QString& mode, const QString& icon_text, const QString& description,
                                 const QStringList& features, QWidget* parent)
    : QFrame(parent), mode_(mode) {
    setObjectName(QStringLiteral("TradingModeCard"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setProperty("selected", false);
    setAccessibleName(mode);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 14, 16, 14);
    layout->setSpacing(9);
    auto* top = new QHBoxLayout;
    QLabel* icon = trading_mode_card_named_label(icon_text, "TradingModeIcon", false);
    icon->setAlignment(Qt::AlignCenter);
    top->addWidget(icon);
    top->addWidget(trading_mode_card_named_label(mode, "WizardMarketTitle", false), 1);
    indicator_ = trading_mode_card_named_label(QString(), "WizardRadio", false);
    indicator_->setAlignment(Qt::AlignCenter);
    indicator_->setFixedSize(18, 18);
    top->addWidget(indicator_);
    layout->addLayout(top);
    layout->addWidget(trading_mode_card_named_label(description, "WizardSubtitle", true));
    for (const QString& feature : features) {
        layout->addWidget(trading_mode_card_named_label(QStringLiteral("- ") + feature, "SymbolBrowserMeta", true));
    }
}

void TradingModeCard::set_selected(bool flag) {
    setProperty("selected", flag);
    indicator_->setText(flag ? QStringLiteral("*") : QString());
    repolish(*this);
}

bool TradingModeCard::is_selected() const { return property("selected").toBool(); }

void TradingModeCard::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        emit selected(mode_);
    }
    QFrame::mousePressEvent(event);
}

void TradingModeCard::keyPressEvent(QKeyEvent* event) {
    if (is_choice_key(*event)) {
        emit selected(mode_);
        event->accept();
        return;
    }
    QFrame::keyPressEvent(event);
}

}  // namespace tav::setup_ui
