// indicators/ui/IndicatorSearchEdit.cpp
#include "indicators/ui/IndicatorSearchEdit.hpp"

#include <QEvent>
#include <QKeyEvent>
#include <QMenu>

#include "indicators/ui/IndicatorLibraryMenuController.hpp"
#include "ui/guarded.hpp"

namespace tav::indicators {

IndicatorSearchEdit::IndicatorSearchEdit(IndicatorLibraryMenuController& controller, QWidget* parent)
    : QLineEdit(parent), controller_(&controller) {
    setPlaceholderText(SEARCH_PLACEHOLDER);
    setClearButtonEnabled(true);
}

bool IndicatorSearchEdit::event(QEvent* event) {
    // Tab would move the focus before keyPressEvent sees it.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Tab) {
        if (handle_menu_key(static_cast<QKeyEvent*>(event))) return true;
    }
    return QLineEdit::event(event);
}

void IndicatorSearchEdit::keyPressEvent(QKeyEvent* event) {
    if (handle_menu_key(event)) return;
    QLineEdit::keyPressEvent(event);
}

bool IndicatorSearchEdit::handle_menu_key(QKeyEvent* event) {
    int key = event->key();
    bool handled = true;
    ui::run_guarded("IndicatorSearchEdit.key", [&] {
        switch (key) {
        case Qt::Key_Down:
        case Qt::Key_Tab:
            controller_->move_search_selection(1);
            break;
        case Qt::Key_Up:
            controller_->move_search_selection(-1);
            break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            controller_->activate_search_selection();
            break;
        case Qt::Key_Escape:
            if (!text().isEmpty()) {
                clear();
            } else if (QMenu* menu = controller_->menu()) {
                menu->close();
            }
            break;
        default:
            handled = false;
        }
    });
    if (handled) event->accept();
    return handled;
}

}  // namespace tav::indicators
