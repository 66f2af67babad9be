// setup/ui/SymbolBrowserRow.cpp
#include "setup/ui/SymbolBrowserRow.hpp"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include "setup/ui/wizard_page_frame.hpp"

namespace tav::setup_ui {
namespace {

QLabel* symbol_browser_row_named(const std::string& text, const char* name, bool wrap = false) {
    auto* label = new QLabel(QString::fromStdString(text));
    label->setObjectName(QString::fromLatin1(name));
    label->setWordWrap(wrap);
    // Only ever hide here: showing a label before it has a parent would open it as a window.
    if (text.empty()) {
        label->hide();
    }
    return label;
}

bool is_unknown(const std::string& value) {
    return value.empty() || value == "Not available" || value == "Unavailable" || value == "Unknown";
}

}  // namespace

QString symbol_providers_line(const setup::SymbolBrowserRecord& record) {
    QStringList parts;
    for (const std::string* value : {&record.providers, &record.exchange}) {
        if (!is_unknown(*value)) {
            parts << QString::fromStdString(*value);
        }
    }
    return parts.join(QStringLiteral(" - "));
}

SymbolBrowserRow::SymbolBrowserRow(setup::SymbolBrowserRecord record, QWidget* parent)
    : QFrame(parent), record_(std::move(record)) {
    setObjectName(QStringLiteral("SymbolBrowserRow"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setProperty("selected", false);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 8, 10, 8);
    layout->setSpacing(6);

    auto* first = new QHBoxLayout;
    first->setSpacing(6);
    star_ = new QToolButton;
    star_->setObjectName(QStringLiteral("SymbolFavoriteButton"));
    star_->setFixedSize(28, 28);
    star_->setAutoRaise(true);
    star_->setCursor(Qt::PointingHandCursor);
    star_->setAccessibleName(QStringLiteral("Toggle favorite for %1").arg(symbol()));
    update_star();
    connect(star_, &QToolButton::clicked, this, [this] { emit favorite_toggled(symbol()); });
    first->addWidget(star_);
    first->addWidget(symbol_browser_row_named(record_.symbol, "SymbolBrowserTicker"));
    QLabel* name = symbol_browser_row_named(record_.display_name, "SymbolBrowserName", true);
    first->addWidget(name, 1);
    if (record_.display_name.empty()) {
        first->addStretch(1);
    }
    first->addWidget(symbol_browser_row_named(record_.market, "RecentBadge"));
    source_ = symbol_browser_row_named(record_.source_badge, "RecentBadgeSuccess");
    first->addWidget(source_);
    layout->addLayout(first);

    const QString providers = symbol_providers_line(record_);
    providers_ = symbol_browser_row_named(providers.toStdString(), "SymbolBrowserMeta", true);
    layout->addWidget(providers_);

    auto* third = new QHBoxLayout;
    third->setSpacing(6);
    summary_ = symbol_browser_row_named(record_.dataset_summary, "SymbolBrowserStat");
    third->addWidget(summary_);
    coverage_ = symbol_browser_row_named(record_.coverage_summary.empty() ? std::string() : "Coverage: " + record_.coverage_summary,
                      "SymbolBrowserStat");
    third->addWidget(coverage_);
    ready_ = symbol_browser_row_named(record_.replay_ready, "DatasetBadgeReady");
    third->addWidget(ready_);
    third->addStretch(1);
    layout->addLayout(third);
}

void SymbolBrowserRow::set_selected(bool flag) {
    if (property("selected").toBool() == flag) {
        return;
    }
    setProperty("selected", flag);
    repolish(*this);
}

void SymbolBrowserRow::set_favorite(bool flag) {
    record_.favorite = flag;
    update_star();
}

void SymbolBrowserRow::update_star() {
    const bool favorite = record_.favorite;
    star_->setText(favorite ? QStringLiteral("\u2605") : QStringLiteral("\u2606"));
    star_->setToolTip(favorite ? QStringLiteral("Remove from favorites") : QStringLiteral("Add to favorites"));
    if (star_->property("favorite").toBool() != favorite || !star_->property("favorite").isValid()) {
        star_->setProperty("favorite", favorite);
        repolish(*star_);
    }
}

bool SymbolBrowserRow::event(QEvent* event) {
    if (event->type() == QEvent::ShortcutOverride && is_choice_key(*static_cast<QKeyEvent*>(event))) {
        event->accept();
        return true;
    }
    return QFrame::event(event);
}

void SymbolBrowserRow::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        emit selected(symbol());
    }
    QFrame::mousePressEvent(event);
}

void SymbolBrowserRow::keyPressEvent(QKeyEvent* event) {
    if (is_choice_key(*event)) {
        emit selected(symbol());
        event->accept();
        return;
    }
    QFrame::keyPressEvent(event);
}

}  // namespace tav::setup_ui
