// replay/ui/QtFloatingToolWindow.cpp
#include "replay/ui/QtFloatingToolWindow.hpp"

namespace tav::replay {

void QtFloatingToolWindow::close() {
    if (!window_.isNull()) {
        window_->close();
    }
}

void QtFloatingToolWindow::delete_later() {
    if (!window_.isNull()) {
        window_->deleteLater();
    }
}

std::shared_ptr<FloatingToolWindow> qt_floating_tool_window(QWidget* window) {
    if (window == nullptr) {
        return nullptr;
    }
    return std::make_shared<QtFloatingToolWindow>(window);
}

}  // namespace tav::replay
