// support/TypedDates.hpp
//
// A date or time typed into a field as a hand does it: a click into the
// field, its whole text selected with Ctrl+A, then the characters typed one by
// one through the field's window (so the field's own key handling reads them).
#pragma once

#include <QDateTimeEdit>
#include <QLineEdit>
#include <QString>
#include <QTest>
#include <QWindow>

namespace tav::test_support {

//! Types `text` over the whole of `field` (shown in a window); false when the
//! field has no window to type through.
[[nodiscard]] inline bool type_over_field(QDateTimeEdit& field, const QString& text) {
    QWindow* window = field.window()->windowHandle();
    auto* line = field.findChild<QLineEdit*>();
    if (window == nullptr || line == nullptr) {
        return false;
    }
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, line->mapTo(field.window(), line->rect().center()));
    QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier);
    for (const QChar c : text) {
        QTest::keyClick(window, c.toLatin1());
    }
    return true;
}

}  // namespace tav::test_support
