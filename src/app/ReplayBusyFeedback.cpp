// app/ReplayBusyFeedback.cpp
#include "app/ReplayBusyFeedback.hpp"

#include <QApplication>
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
    if (state.cursor_set && qApp != nullptr) {
        QApplication::restoreOverrideCursor();
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
}

}  // namespace tav::app
