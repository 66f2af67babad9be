// ui/DesktopGeometryGuard.cpp
#include "ui/DesktopGeometryGuard.hpp"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <algorithm>

#include "ui/desktop_geometry.hpp"
#include "ui/guarded.hpp"

namespace tav::ui {

namespace {

constexpr const char* ORIGINAL_MAXIMUM_PROPERTY = "desktopGeometryOriginalMaximum";

}  // namespace

DesktopGeometryGuard::DesktopGeometryGuard(QObject* parent) : QObject(parent) {}

void DesktopGeometryGuard::fit_dialog(QDialog& dialog) {
    if (!dialog.isVisible()) {
        return;
    }
    const QRect available = available_geometry_for_window(&dialog);
    QVariant stored = dialog.property(ORIGINAL_MAXIMUM_PROPERTY);
    if (!stored.isValid()) {
        stored = dialog.maximumSize();
        dialog.setProperty(ORIGINAL_MAXIMUM_PROPERTY, stored);
    }
    const QSize frame = dialog.frameGeometry().size();
    const QSize extra(std::max(0, frame.width() - dialog.width()), std::max(0, frame.height() - dialog.height()));
    const DialogFitLimits limits = dialog_fit_limits(available, stored.toSize(), extra, dialog.minimumSize());
    dialog.setMaximumSize(limits.maximum);
    fit_window_to_available(dialog, dialog.sizeHint().expandedTo(dialog.size()), limits.minimum, DIALOG_MARGIN);
}

bool DesktopGeometryGuard::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::Show && type != QEvent::ScreenChangeInternal && type != QEvent::ApplicationFontChange) {
        return false;
    }
    auto* dialog = qobject_cast<QDialog*>(watched);
    if (dialog == nullptr || !dialog->isWindow()) {
        return false;
    }
    if (type == QEvent::Show) {
        QPointer<QDialog> target(dialog);
        QTimer::singleShot(0, this, guarded("Fitting a dialog to the screen", [target] {
                               if (target) {
                                   fit_dialog(*target);
                               }
                           }));
    } else {
        run_guarded("Fitting a dialog to the screen", [dialog] { fit_dialog(*dialog); });
    }
    return false;
}

DesktopGeometryGuard& install_desktop_geometry_guard(QApplication& application) {
    if (auto* existing = application.findChild<DesktopGeometryGuard*>(QString(), Qt::FindDirectChildrenOnly)) {
        return *existing;
    }
    auto* guard = new DesktopGeometryGuard(&application);
    application.installEventFilter(guard);
    return *guard;
}

}  // namespace tav::ui
