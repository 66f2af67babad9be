// ui/accessibility/DialogFocusManager.cpp
#include "ui/accessibility/DialogFocusManager.hpp"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include "ui/guarded.hpp"

namespace tav::ui {

std::vector<QWidget*> focusable_widgets(const QWidget& root, bool visible_only) {
    std::vector<QWidget*> result;
    for (QWidget* widget : root.findChildren<QWidget*>()) {
        if (widget->isEnabled() && widget->focusPolicy() != Qt::NoFocus &&
            (!visible_only || widget->isVisibleTo(&root))) {
            result.push_back(widget);
        }
    }
    return result;
}

std::vector<QWidget*> set_logical_tab_order(const QWidget& owner, const std::vector<QWidget*>& widgets) {
    std::vector<QWidget*> kept;
    for (QWidget* widget : widgets) {
        if (widget != nullptr && widget->focusPolicy() != Qt::NoFocus && widget->window() == owner.window()) {
            if (!kept.empty()) {
                QWidget::setTabOrder(kept.back(), widget);
            }
            kept.push_back(widget);
        }
    }
    return kept;
}

DialogFocusManager::DialogFocusManager(QDialog& dialog, QWidget* initial_focus)
    : QObject(&dialog), dialog_(&dialog), initial_widget_(initial_focus) {
    dialog.installEventFilter(this);
}

DialogFocusManager::DialogFocusManager(QDialog& dialog, InitialFocus initial_focus)
    : QObject(&dialog), dialog_(&dialog), initial_function_(std::move(initial_focus)) {
    dialog.installEventFilter(this);
}

void DialogFocusManager::focus_initial() {
    QWidget* target = initial_widget_ ? initial_widget_.data() : (initial_function_ ? initial_function_() : nullptr);
    if (target != nullptr && target->isVisible() && target->isEnabled()) {
        target->setFocus(Qt::OtherFocusReason);
    }
}

void DialogFocusManager::restore_previous() {
    QPointer<QWidget> target = std::exchange(return_target_, nullptr);
    if (target && target->isVisible() && target->isEnabled()) {
        target->window()->activateWindow();
        target->setFocus(Qt::OtherFocusReason);
    }
}

bool DialogFocusManager::eventFilter(QObject* watched, QEvent* event) {
    if (!dialog_ || watched != dialog_.data()) {
        return false;
    }
    const auto inside_dialog = [this](const QWidget* widget) {
        return widget != nullptr && (widget == dialog_.data() || dialog_->isAncestorOf(widget));
    };
    switch (event->type()) {
    case QEvent::Show: {
        QWidget* target = QApplication::focusWidget();
        if ((target == nullptr || inside_dialog(target)) && dialog_->parentWidget() != nullptr) {
            target = dialog_->parentWidget()->window()->focusWidget();
        }
        if (target != nullptr && target->window() != dialog_->window()) {
            return_target_ = target;
        }
        QTimer::singleShot(0, this, guarded("Focusing a dialog", [this] { focus_initial(); }));
        break;
    }
    case QEvent::Hide:
    case QEvent::Close:
        QTimer::singleShot(0, this, guarded("Returning focus from a dialog", [this] { restore_previous(); }));
        break;
    default:
        break;
    }
    return false;
}

}  // namespace tav::ui
