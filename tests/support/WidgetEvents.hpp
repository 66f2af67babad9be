// support/WidgetEvents.hpp
//
// Pointer events as the platform delivers them, for what QTest does not send
// that way: moves with buttons held (a drag), wheel turns, double clicks and
// the context-menu request of a right click.
#pragma once

#include <QApplication>
#include <QContextMenuEvent>
#include <QTest>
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

//! A right click: the press and release, then the context-menu request that
//! the platform sends with them (QTest sends the button events alone).
inline void send_right_click(QWidget& widget, QPoint position) {
    QTest::mousePress(&widget, Qt::RightButton, Qt::NoModifier, position);
    QTest::mouseRelease(&widget, Qt::RightButton, Qt::NoModifier, position);
    QContextMenuEvent event(QContextMenuEvent::Mouse, position, widget.mapToGlobal(position), Qt::NoModifier);
    QApplication::sendEvent(&widget, &event);
}

}  // namespace tav::test_support
