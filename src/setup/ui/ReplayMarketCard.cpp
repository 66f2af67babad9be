// setup/ui/ReplayMarketCard.cpp
#include "setup/ui/ReplayMarketCard.hpp"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <QVariant>

#include "setup/replay_setup_markets.hpp"
#include "setup/ui/wizard_page_frame.hpp"
#include "storage/market_data_library.hpp"

namespace tav::setup_ui {
namespace {

QLabel* replay_market_card_named(const QString& text, const char* name, bool wrap = false) {
    auto* label = new QLabel(text);
    label->setObjectName(QString::fromLatin1(name));
    label->setWordWrap(wrap);
    return label;
}

}  // namespace

ReplayMarketCard::ReplayMarketCard(const QString& market, const QString& icon_text, const QString& description,
                                   const QString& accent, QWidget* parent)
    : QFrame(parent), market_(market), accent_(accent) {
    setObjectName(QStringLiteral("ReplayMarketCard"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(QStringLiteral("Market option: %1").arg(market));
    setToolTip(description);
    setProperty("selected", false);
    setProperty("responsiveDensity", QStringLiteral("comfortable"));

    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(22, 18, 22, 18);
    layout_->setSpacing(16);

    top_ = new QHBoxLayout;
    top_->setSpacing(16);
    radio_ = replay_market_card_named(QString(), "WizardRadio");
    radio_->setFixedSize(22, 22);
    top_->addWidget(radio_, 0, Qt::AlignTop);
    icon_ = replay_market_card_named(icon_text, "WizardMarketIcon");
    icon_->setAlignment(Qt::AlignCenter);
    icon_->setFixedSize(84, 84);
    apply_icon_style(42);
    top_->addWidget(icon_, 0, Qt::AlignTop);
    auto* text_column = new QVBoxLayout;
    text_column->setSpacing(4);
    text_column->addWidget(replay_market_card_named(market, "WizardMarketTitle"));
    text_column->addWidget(replay_market_card_named(description, "WizardMarketDescription", true));
    text_column->addStretch(1);
    top_->addLayout(text_column, 1);
    layout_->addLayout(top_);

    auto* footer = new QHBoxLayout;
    footer->setSpacing(12);
    count_ = replay_market_card_named(QString::fromStdString(setup::dataset_count_text(0)), "WizardMarketMeta");
    footer->addWidget(count_);
    storage_ = replay_market_card_named(QStringLiteral("0 B"), "WizardMarketMeta");
    footer->addWidget(storage_);
    footer->addStretch(1);
    badge_ = replay_market_card_named(QStringLiteral("Not Downloaded"), "RecentBadgeWarning");
    footer->addWidget(badge_);
    layout_->addLayout(footer);
}

bool ReplayMarketCard::is_selected() const { return property("selected").toBool(); }

void ReplayMarketCard::set_selected(bool flag) {
    if (property("selected").toBool() == flag) {
        return;
    }
    setProperty("selected", flag);
    repolish(*this);
}

void ReplayMarketCard::set_stats(int dataset_count, std::int64_t storage_bytes) {
    count_->setText(QString::fromStdString(setup::dataset_count_text(dataset_count)));
    storage_->setText(QString::fromStdString(storage::format_bytes(static_cast<double>(storage_bytes))));
    const bool downloaded = dataset_count > 0;
    badge_->setText(downloaded ? QStringLiteral("Downloaded") : QStringLiteral("Not Downloaded"));
    const QString name = downloaded ? QStringLiteral("RecentBadgeSuccess") : QStringLiteral("RecentBadgeWarning");
    if (badge_->objectName() != name) {
        badge_->setObjectName(name);
        repolish(*badge_);
    }
}

void ReplayMarketCard::set_responsive_density(bool compact) {
    const QString density = compact ? QStringLiteral("compact") : QStringLiteral("comfortable");
    if (property("responsiveDensity").toString() == density) {
        return;
    }
    setProperty("responsiveDensity", density);
    if (compact) {
        layout_->setContentsMargins(14, 10, 14, 10);
        layout_->setSpacing(8);
        radio_->setFixedSize(18, 18);
        radio_->setStyleSheet(QStringLiteral("border-radius: 9px;"));
        icon_->setFixedSize(56, 56);
        apply_icon_style(28);
    } else {
        layout_->setContentsMargins(22, 18, 22, 18);
        layout_->setSpacing(16);
        radio_->setFixedSize(22, 22);
        radio_->setStyleSheet(QString());
        icon_->setFixedSize(84, 84);
        apply_icon_style(42);
    }
    repolish(*this);
}

void ReplayMarketCard::apply_icon_style(int radius) {
    icon_->setStyleSheet(QStringLiteral("color: %1; border: 2px solid %1; border-radius: %2px;")
                             .arg(accent_)
                             .arg(radius));
}

bool ReplayMarketCard::event(QEvent* event) {
    // The wizard binds Return and Enter to its Next button; a focused card keeps them.
    if (event->type() == QEvent::ShortcutOverride && is_choice_key(*static_cast<QKeyEvent*>(event))) {
        event->accept();
        return true;
    }
    return QFrame::event(event);
}

void ReplayMarketCard::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        emit selected(market_);
    }
    QFrame::mousePressEvent(event);
}

void ReplayMarketCard::keyPressEvent(QKeyEvent* event) {
    if (is_choice_key(*event)) {
        emit selected(market_);
        event->accept();
        return;
    }
    QFrame::keyPressEvent(event);
}

}  // namespace tav::setup_ui
