// ui/DesktopGeometryGuard.hpp
//
// Keeps every dialog (message boxes included) inside its screen's work area:
// fitted on the next turn of the event loop after it is shown, and at once
// when its screen or the application font changes. Never consumes events.
#pragma once

#include <QObject>

class QApplication;
class QDialog;

namespace tav::ui {

class DesktopGeometryGuard : public QObject {
    Q_OBJECT
public:
    explicit DesktopGeometryGuard(QObject* parent = nullptr);

    //! Fits a visible dialog into its work area (margin 12, at least 360 x 240
    //! where the screen allows).
    static void fit_dialog(QDialog& dialog);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

//! Creates the guard as a child of the application and installs it; a second
//! call returns the same guard.
DesktopGeometryGuard& install_desktop_geometry_guard(QApplication& application);

}  // namespace tav::ui
