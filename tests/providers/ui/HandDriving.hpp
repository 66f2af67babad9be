// providers/ui/HandDriving.hpp
//
// A hand at the manager window's dialogs: clicks and keys delivered through
// the platform's window (so a modal window above blocks them as it blocks a
// hand), lists opened and walked, and a dialog driver that lets Qt run each
// dialog modally while a script works inside it.
#pragma once

#include <deque>
#include <functional>
#include <optional>

#include <QAbstractItemView>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QStringList>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include "providers/ui/ManagerPrompts.hpp"
#include "support/EventLoopWait.hpp"

namespace tav::providers::ui::testing {

//! A left click as the platform delivers it, through the widget's window, so
//! a modal window above it blocks the click as it blocks a hand.
inline void hand_click(QWidget& widget, std::optional<QPoint> at = std::nullopt) {
    QWindow* window = widget.window()->windowHandle();
    ASSERT_NE(window, nullptr);
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier,
                      widget.mapTo(widget.window(), at.value_or(widget.rect().center())));
}

//! Keys typed into whatever has the focus of `widget`'s window.
inline void hand_type(QWidget& widget, const QString& text) {
    QWindow* window = widget.window()->windowHandle();
    ASSERT_NE(window, nullptr);
    for (const QChar c : text) {
        QTest::keyClick(window, c.toLatin1());
    }
}

//! Clicks into a line edit, selects what it holds and types `text` over it.
inline void hand_retype(QLineEdit& edit, const QString& text) {
    hand_click(edit);
    QTest::keyClick(edit.window()->windowHandle(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(edit.window()->windowHandle(), Qt::Key_Backspace);
    hand_type(edit, text);
}

//! Opens a combo's list by a click, walks it with the arrow keys to the entry
//! `text` and takes it with Return. (The list ignores a click that comes
//! sooner after it opened than a double click would.)
inline void hand_choose(QComboBox& combo, const QString& text) {
    const int row = combo.findText(text);
    ASSERT_GE(row, 0) << text.toStdString();
    hand_click(combo);
    QAbstractItemView* list = combo.view();
    ASSERT_TRUE(test_support::wait_until([&] { return list->isVisible(); })) << text.toStdString();
    for (int at = list->currentIndex().row(); at != row; at += at < row ? 1 : -1) {
        QTest::keyClick(list, at < row ? Qt::Key_Down : Qt::Key_Up);
    }
    QTest::keyClick(list, Qt::Key_Return);
    ASSERT_TRUE(test_support::wait_until([&] { return !list->isVisible(); }));
    ASSERT_EQ(combo.currentText(), text);
}

//! Dialogs run modally by Qt itself; `hand` works inside them, and a dialog it
//! leaves open (a failed check) is closed so the test ends rather than waits.
//! The quick time-zone question answers from a queue and keeps what it offered.
class HandDialogs final : public DialogDriver {
public:
    std::optional<QString> text_input(QWidget*, const QString& title, const QString&) override {
        asked << title;
        return std::nullopt;
    }
    std::optional<QString> item_input(QWidget*, const QString& title, const QString&,
                                      const QStringList& items) override {
        asked << title;
        offered = items;
        if (zones.empty()) return std::nullopt;
        const QString zone = zones.front();
        zones.pop_front();
        return zone;
    }
    QString open_file(QWidget*, const QString&, const QString&, const QString&) override {
        if (files.empty()) return {};
        const QString file = files.front();
        files.pop_front();
        return file;
    }
    int run_dialog(QDialog& dialog) override {
        QTimer::singleShot(0, &dialog, [this, &dialog] {
            if (hand) hand(dialog);
            if (dialog.isVisible()) dialog.reject();
        });
        return dialog.exec();
    }
    QStringList asked;
    QStringList offered;
    std::deque<QString> zones;
    std::deque<QString> files;
    std::function<void(QDialog&)> hand;
};

}  // namespace tav::providers::ui::testing
