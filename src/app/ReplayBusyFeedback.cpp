// app/ReplayBusyFeedback.cpp
#include "app/ReplayBusyFeedback.hpp"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QStatusBar>

namespace tav::app {

ReplayBusyFeedback::~ReplayBusyFeedback() { clear(); }

void ReplayBusyFeedback::begin(const QString& message, QMainWindow* window, const std::vector<QWidget*>& controls) {
    clear();
    State state;
    state.application = qApp != nullptr;
    if (window != nullptr) {
        // statusBar() would create one; only an existing bar is used.
        state.status_bar = window->findChild<QStatusBar*>(QString(), Qt::FindDirectChildrenOnly);
    }
    for (QWidget* control : controls) {
        if (control == nullptr) {
            continue;
        }
        state.control_states.emplace_back(control, control->isEnabled());
        control->setEnabled(false);
    }
    if (state.status_bar) {
        state.previous_message = state.status_bar->currentMessage();
        state.status_bar->showMessage(message);
    } else if (window != nullptr) {
        auto* overlay = new QLabel(message, window);
        overlay->setObjectName(QString::fromLatin1(BUSY_OVERLAY_NAME));
        overlay->setAlignment(Qt::AlignCenter);
        overlay->setStyleSheet(QStringLiteral("QLabel#%1 { background: rgba(20, 24, 32, 225); color: white; "
                                              "border-radius: 8px; padding: 14px 28px; font-weight: 600; }")
                                   .arg(QString::fromLatin1(BUSY_OVERLAY_NAME)));
        overlay->adjustSize();
        overlay->move((window->width() - overlay->width()) / 2, (window->height() - overlay->height()) / 2);
        overlay->raise();
        overlay->show();
        state.overlay = overlay;
    }
    if (state.application) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        state.cursor_set = true;
    }
    state_ = std::move(state);
    if (state_->application) {
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
}

void ReplayBusyFeedback::clear() {
    if (!state_) {
        return;
    }
    const State state = std::move(*state_);
    state_.reset();
    for (const auto& [control, enabled] : state.control_states) {
        if (control) {
            control->setEnabled(enabled);
        }
    }
    if (state.status_bar) {
        if (state.previous_message.isEmpty()) {
            state.status_bar->clearMessage();
        } else {
            state.status_bar->showMessage(state.previous_message);
        }
    }
    delete state.overlay.data();
    if (state.cursor_set && qApp != nullptr) {
        QApplication::restoreOverrideCursor();
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
}

}  // namespace tav::app
