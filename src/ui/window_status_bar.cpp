// ui/window_status_bar.cpp
#include "ui/window_status_bar.hpp"

#include <QMainWindow>
#include <QStatusBar>

namespace tav::ui {

bool show_in_window_status_bar(const QWidget& widget, const QString& message, int timeout_ms) {
    for (const QWidget* current = &widget; current != nullptr; current = current->parentWidget()) {
        if (const auto* main = qobject_cast<const QMainWindow*>(current)) {
            // Only a status bar the window shows: none is added to a window without one.
            auto* bar = main->findChild<QStatusBar*>(QString(), Qt::FindDirectChildrenOnly);
            if (bar == nullptr) return false;
            bar->showMessage(message, timeout_ms);
            return true;
        }
    }
    return false;
}

}  // namespace tav::ui
