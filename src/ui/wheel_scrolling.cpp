// ui/wheel_scrolling.cpp
#include "ui/wheel_scrolling.hpp"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QEvent>
#include <QWidget>

namespace tav::ui {
namespace {

constexpr const char* FILTER_NAME = "UnfocusedWheelFilter";

//! An unfocused input ignores the wheel event, which Qt then hands to the
//! input's parents and so to the page's scroll area.
class UnfocusedWheelFilter final : public QObject {
public:
    explicit UnfocusedWheelFilter(QObject* parent) : QObject(parent) { setObjectName(FILTER_NAME); }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Wheel) {
            const auto* input = qobject_cast<QWidget*>(watched);
            if (input != nullptr && !input->hasFocus()) {
                event->ignore();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

}  // namespace

void leave_wheel_to_page_unless_focused(QWidget& page) {
    QObject* filter = page.findChild<QObject*>(FILTER_NAME, Qt::FindDirectChildrenOnly);
    if (filter == nullptr) filter = new UnfocusedWheelFilter(&page);
    const auto apply = [filter](QWidget* input) {
        if (input->focusPolicy() == Qt::WheelFocus) input->setFocusPolicy(Qt::StrongFocus);
        input->removeEventFilter(filter);
        input->installEventFilter(filter);
    };
    for (QComboBox* combo : page.findChildren<QComboBox*>()) apply(combo);
    for (QAbstractSpinBox* spin : page.findChildren<QAbstractSpinBox*>()) apply(spin);
}

}  // namespace tav::ui
