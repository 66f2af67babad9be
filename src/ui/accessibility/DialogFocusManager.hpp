// ui/accessibility/DialogFocusManager.hpp
//
// Logical tab order, and a dialog's initial focus and the return of focus to
// where the user was (a table that opened a preview gets focus back).
#pragma once

#include <QObject>
#include <QPointer>
#include <functional>
#include <vector>

class QDialog;
class QWidget;

namespace tav::ui {

//! Descendants of `root` (not root) that are enabled, accept focus and, when
//! `visible_only`, are visible relative to root; in Qt's order of descendants.
[[nodiscard]] std::vector<QWidget*> focusable_widgets(const QWidget& root, bool visible_only = true);

//! Chains the tab order through the widgets of owner's window that accept
//! focus, skipping the others; returns the chained widgets.
std::vector<QWidget*> set_logical_tab_order(const QWidget& owner, const std::vector<QWidget*>& widgets);

class DialogFocusManager : public QObject {
    Q_OBJECT
public:
    using InitialFocus = std::function<QWidget*()>;

    //! A child of `dialog`, filtering its events (never consuming them).
    DialogFocusManager(QDialog& dialog, QWidget* initial_focus);
    DialogFocusManager(QDialog& dialog, InitialFocus initial_focus = {});

    void focus_initial();
    void restore_previous();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // A widget pointer: the dialog is only a QWidget while its destructor hides it.
    QPointer<QWidget> dialog_;
    QPointer<QWidget> initial_widget_;
    InitialFocus initial_function_;
    QPointer<QWidget> return_target_;
};

}  // namespace tav::ui
