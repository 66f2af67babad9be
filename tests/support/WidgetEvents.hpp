// support/WidgetEvents.hpp
//
// Pointer events as the platform delivers them, for what QTest does not send
// that way: moves with buttons held (a drag), wheel turns and double clicks.
#pragma once

#include <QApplication>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QWidget>

namespace tav::test_support {

//! A move with `buttons` held.
inline void send_mouse_move(QWidget& widget, QPointF position, Qt::MouseButtons buttons = Qt::NoButton) {
    QMouseEvent event(QEvent::MouseMove, position, widget.mapToGlobal(position), Qt::NoButton, buttons,
                      Qt::NoModifier);
    QApplication::sendEvent(&widget, &event);
}

//! A vertical wheel turn of `delta` (120 per notch).
inline void send_wheel(QWidget& widget, QPointF position, int delta, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWheelEvent event(position, widget.mapToGlobal(position), QPoint(), QPoint(0, delta), Qt::NoButton, modifiers,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(&widget, &event);
}

//! The double-click event that follows a press and release.
inline void send_double_click(QWidget& widget, QPointF position, Qt::MouseButton button = Qt::LeftButton) {
    QMouseEvent event(QEvent::MouseButtonDblClick, position, widget.mapToGlobal(position), button, button,
                      Qt::NoModifier);
    QApplication::sendEvent(&widget, &event);
}

}  // namespace tav::test_support
