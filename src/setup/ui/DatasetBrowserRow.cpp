// setup/ui/DatasetBrowserRow.cpp
#include "setup/ui/DatasetBrowserRow.hpp"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

#include "setup/ui/wizard_page_frame.hpp"

namespace tav::setup_ui {
namespace {

QLabel* named(const std::string& text, const char* name, bool wrap = false) {
    auto* label = new QLabel(QString::fromStdString(text));
    label->setObjectName(QString::fromLatin1(name));
    label->setWordWrap(wrap);
    return label;
}

}  // namespace

DatasetBrowserRow::DatasetBrowserRow(const setup::DatasetBrowserRecord& record, QWidget* parent)
    : QFrame(parent), path_(QString::fromStdString(record.path)) {
    setObjectName(QStringLiteral("DatasetBrowserRow"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setProperty("selected", false);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 11, 14, 11);
    layout->setSpacing(8);

    auto* first = new QHBoxLayout;
    first->setSpacing(8);
    first->addWidget(named(record.dataset_name, "SymbolBrowserTicker"), 1);
    first->addWidget(named(record.provider, "RecentBadge"));
    first->addWidget(named(record.source, "RecentBadgeSuccess"));
    layout->addLayout(first);

    meta_ = named("Resolution: " + record.resolution + "    Coverage: " + record.coverage_summary +
                      "    Size: " + record.size,
                  "SymbolBrowserMeta", true);
    layout->addWidget(meta_);

    auto* third = new QHBoxLayout;
    third->setSpacing(8);
    verification_ = named(record.verification_summary, "DatasetBadgeNeutral");
    third->addWidget(verification_);
    readiness_ = named(record.readiness, record.is_ready ? "DatasetBadgeReady" : "DatasetBadgeWarning");
    third->addWidget(readiness_);
    third->addWidget(named("Updated: " + record.import_date, "SymbolBrowserStat"));
    third->addStretch(1);
    layout->addLayout(third);
}

void DatasetBrowserRow::set_selected(bool flag) {
    if (property("selected").toBool() == flag) {
        return;
    }
    setProperty("selected", flag);
    repolish(*this);
}

bool DatasetBrowserRow::event(QEvent* event) {
    if (event->type() == QEvent::ShortcutOverride && is_choice_key(*static_cast<QKeyEvent*>(event))) {
        event->accept();
        return true;
    }
    return QFrame::event(event);
}

void DatasetBrowserRow::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        emit selected(path_);
    }
    QFrame::mousePressEvent(event);
}

void DatasetBrowserRow::keyPressEvent(QKeyEvent* event) {
    if (is_choice_key(*event)) {
        emit selected(path_);
        event->accept();
        return;
    }
    QFrame::keyPressEvent(event);
}

}  // namespace tav::setup_ui
