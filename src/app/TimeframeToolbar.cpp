#include "app/TimeframeToolbar.hpp"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPushButton>

#include "app/app_style.hpp"
#include "app/shell_constants.hpp"
#include "replay/candle_timeframes.hpp"
#include "ui/guarded.hpp"

namespace tav::app {

TimeframeToolbar::TimeframeToolbar(const std::string& current_timeframe, TimeframeRequest on_request,
                                   QWidget* parent)
    : QFrame(parent), button_group_(new QButtonGroup(this)), on_request_(std::move(on_request)) {
    setObjectName("TimeframeToolbar");
    setStyleSheet(timeframe_toolbar_style());
    button_group_->setExclusive(true);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 0, 6, 0);
    layout->setSpacing(2);
    for (const auto& rule : replay::TIMEFRAME_RULES) {
        const std::string timeframe(rule.code);
        const QString text = QString::fromStdString(timeframe);
        auto* button = new QPushButton(text, this);
        button->setCheckable(true);
        button->setToolTip("Switch chart to " + text);
        button_group_->addButton(button);
        layout->addWidget(button);
        buttons_.emplace_back(timeframe, button);
        connect(button, &QPushButton::clicked, this, tav::ui::guarded("TimeframeToolbar.clicked", [this, timeframe] {
                    if (on_request_) {
                        on_request_(timeframe);
                    }
                }));
    }
    set_current(current_timeframe);
    resize(sizeHint());
}

void TimeframeToolbar::set_current(const std::string& timeframe) {
    if (button(timeframe) == nullptr) {
        return;
    }
    for (const auto& [key, button] : buttons_) {
        const bool blocked = button->blockSignals(true);
        button->setChecked(key == timeframe);
        button->blockSignals(blocked);
    }
}

std::string TimeframeToolbar::current() const {
    for (const auto& [key, button] : buttons_) {
        if (button->isChecked()) {
            return key;
        }
    }
    return {};
}

QPushButton* TimeframeToolbar::button(const std::string& timeframe) const {
    for (const auto& [key, button] : buttons_) {
        if (key == timeframe) {
            return button;
        }
    }
    return nullptr;
}

TimeframeToolbarCorner::TimeframeToolbarCorner(const std::string& current_timeframe, TimeframeRequest on_request,
                                               QWidget* parent)
    : QWidget(parent) {
    setObjectName("TimeframeToolbarCorner");
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    toolbar = new TimeframeToolbar(current_timeframe, std::move(on_request), this);
    right_spacer = new QWidget(this);
    right_spacer->setObjectName("TimeframeToolbarRightGap");
    right_spacer->setFixedWidth(TIMEFRAME_HEADER_RIGHT_GAP);
    right_spacer->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    layout->addWidget(toolbar, 0, Qt::AlignVCenter);
    layout->addWidget(right_spacer);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    resize(sizeHint());
}

}  // namespace tav::app
