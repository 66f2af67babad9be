// ui/AdaptiveWorkspaceController.cpp
#include "ui/AdaptiveWorkspaceController.hpp"

#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <cmath>

#include "ui/desktop_geometry.hpp"
#include "ui/guarded.hpp"
#include "ui/native_window_metrics.hpp"

namespace tav::ui {

QString breakpoint_for_width(double effective_width) {
    if (effective_width < 1200) {
        return AdaptiveWorkspaceController::SMALL;
    }
    if (effective_width < 1700) {
        return AdaptiveWorkspaceController::MEDIUM;
    }
    if (effective_width < 2400) {
        return AdaptiveWorkspaceController::LARGE;
    }
    return AdaptiveWorkspaceController::ULTRAWIDE;
}

QSize effective_minimum_size(const QSize& profile_minimum, const QRect& work_area) {
    return {std::min(profile_minimum.width(), std::max(640, work_area.width() - 32)),
            std::min(profile_minimum.height(), std::max(480, work_area.height() - 48))};
}

QRect default_workspace_geometry(const QSize& profile_minimum, double area_ratio, const QRect& reference) {
    const int width = std::min(reference.width(),
                               std::max(profile_minimum.width(), static_cast<int>(std::trunc(reference.width() * area_ratio))));
    const int height = std::min(
        reference.height(), std::max(profile_minimum.height(), static_cast<int>(std::trunc(reference.height() * area_ratio))));
    const int x = reference.left() + std::max(0, static_cast<int>(std::floor((reference.width() - width) / 2.0)));
    const int y = reference.top() + std::max(0, static_cast<int>(std::floor((reference.height() - height) / 2.0)));
    return {x, y, width, height};
}

bool passes_restore_size_test(const QSize& restored, double restore_ratio, const QSize& effective_minimum,
                              const QRect& reference) {
    const double ratio = std::clamp(restore_ratio, 0.0, 1.0);
    if (ratio == 0.0) {
        return true;
    }
    const int required_width = std::min(
        reference.width(), std::max(effective_minimum.width(), static_cast<int>(std::trunc(reference.width() * ratio))));
    const int required_height = std::min(
        reference.height(), std::max(effective_minimum.height(), static_cast<int>(std::trunc(reference.height() * ratio))));
    return restored.width() >= required_width && restored.height() >= required_height;
}

bool stored_flag(const QVariant& value) {
    if (value.typeId() == QMetaType::Bool) {
        return value.toBool();
    }
    if (value.typeId() == QMetaType::QString || value.typeId() == QMetaType::QByteArray) {
        const QString text = value.toString().toLower();
        return text == QLatin1String("1") || text == QLatin1String("yes") || text == QLatin1String("true");
    }
    return false;
}

int columns_for_breakpoint(const QString& breakpoint, int small, int medium, int large, int ultrawide) {
    if (breakpoint == AdaptiveWorkspaceController::SMALL) {
        return small;
    }
    if (breakpoint == AdaptiveWorkspaceController::LARGE) {
        return large;
    }
    if (breakpoint == AdaptiveWorkspaceController::ULTRAWIDE) {
        return ultrawide;
    }
    return medium;
}

void reflow_grid(QGridLayout& layout, const std::vector<QWidget*>& widgets, int columns) {
    columns = std::max(1, columns);
    while (QLayoutItem* item = layout.takeAt(0)) {
        delete item;  // the layout item only; its widget stays alive
    }
    for (std::size_t i = 0; i < widgets.size(); ++i) {
        if (widgets[i] != nullptr) {
            layout.addWidget(widgets[i], static_cast<int>(i) / columns, static_cast<int>(i) % columns);
        }
    }
}

AdaptiveWorkspaceController::AdaptiveWorkspaceController(QWidget& window, WorkspaceProfile profile, QSettings* settings)
    : QObject(&window), window_(&window), profile_(std::move(profile)), settings_(settings) {
    if (settings_ == nullptr) {
        owned_settings_ = std::make_unique<QSettings>(QString::fromLatin1(ORGANIZATION), QString::fromLatin1(APPLICATION));
        settings_ = owned_settings_.get();
    }
    window.installEventFilter(this);
}

QRect AdaptiveWorkspaceController::reference_area() const {
    const QScreen* screen = window_ ? window_->screen() : nullptr;
    if (screen == nullptr) {
        screen = QGuiApplication::screenAt(QCursor::pos());
    }
    if (screen == nullptr && QApplication::activeWindow() != nullptr) {
        screen = QApplication::activeWindow()->screen();
    }
    if (screen == nullptr) {
        screen = QGuiApplication::primaryScreen();
    }
    if (screen != nullptr) {
        return screen->availableGeometry();
    }
    return window_ ? window_->geometry() : QRect();
}

void AdaptiveWorkspaceController::apply_default_geometry() {
    window_->setGeometry(default_workspace_geometry(profile_.minimum_size, profile_.default_area_ratio, reference_area()));
}

void AdaptiveWorkspaceController::restore() {
    if (!window_) {
        return;
    }
    const QSize minimum = effective_minimum_size(profile_.minimum_size, available_geometry_for_window(window_));
    window_->setMinimumSize(minimum);
    const QVariant geometry = settings_->value(profile_.key + QStringLiteral("/geometry"));
    const bool maximized = stored_flag(settings_->value(profile_.key + QStringLiteral("/maximized")));
    restoring_ = true;
    run_guarded("Restoring the window geometry", [&] {
        const QByteArray bytes = geometry.toByteArray();
        if (geometry.isValid() && !bytes.isEmpty() && window_->restoreGeometry(bytes)) {
            recover_window_to_available(*window_);
            if (!passes_restore_size_test(window_->geometry().size(), profile_.minimum_restore_area_ratio, minimum,
                                          reference_area())) {
                apply_default_geometry();
            }
        } else {
            apply_default_geometry();
        }
        if (qobject_cast<QDialog*>(window_.data()) != nullptr) {
            fit_window_to_available(*window_, window_->size(), minimum);
        } else if (maximized) {
            window_->setWindowState(window_->windowState() | Qt::WindowMaximized);
        }
    });
    restoring_ = false;
    apply_adaptive_layout();
}

void AdaptiveWorkspaceController::remember() {
    if (restoring_ || !window_) {
        return;
    }
    settings_->setValue(profile_.key + QStringLiteral("/geometry"), window_->saveGeometry());
    settings_->setValue(profile_.key + QStringLiteral("/maximized"), window_->isMaximized());
    settings_->sync();
}

QString AdaptiveWorkspaceController::breakpoint() const {
    if (!window_) {
        return SMALL;
    }
    double ratio = window_->devicePixelRatioF();
    if (const std::optional<unsigned> dpi = native_window_dpi(static_cast<std::uintptr_t>(window_->effectiveWinId()))) {
        ratio = std::max(ratio, *dpi / 96.0);
    }
    return breakpoint_for_width(window_->width() / std::max(1.0, ratio));
}

QString AdaptiveWorkspaceController::apply_adaptive_layout() {
    const QString current = breakpoint();
    if (current != last_breakpoint_) {
        last_breakpoint_ = current;
        report(current);
    }
    return current;
}

void AdaptiveWorkspaceController::report(const QString& breakpoint) {
    if (!window_) {
        return;
    }
    if (auto* target = dynamic_cast<AdaptiveBreakpointTarget*>(window_.data())) {
        target->apply_adaptive_breakpoint(breakpoint);
        return;
    }
    const QMetaObject* meta = window_->metaObject();
    if (meta->indexOfMethod("apply_adaptive_breakpoint(QString)") >= 0) {
        QMetaObject::invokeMethod(window_, "apply_adaptive_breakpoint", Qt::DirectConnection, Q_ARG(QString, breakpoint));
    }
}

bool AdaptiveWorkspaceController::eventFilter(QObject* watched, QEvent* event) {
    if (watched != window_) {
        return false;
    }
    switch (event->type()) {
    case QEvent::Resize:
    case QEvent::Move:
    case QEvent::WindowStateChange:
        run_guarded("Adapting the workspace layout", [this] {
            apply_adaptive_layout();
            remember();
        });
        break;
    case QEvent::Close:
        if (remember_on_close_) {
            run_guarded("Remembering the workspace layout", [this] { remember(); });
        }
        break;
    case QEvent::ScreenChangeInternal:
    case QEvent::ApplicationFontChange:
        run_guarded("Adapting the workspace to its screen", [this] {
            window_->setMinimumSize(effective_minimum_size(profile_.minimum_size, available_geometry_for_window(window_)));
            recover_window_to_available(*window_);
            last_breakpoint_.clear();
            apply_adaptive_layout();
        });
        break;
    default:
        break;
    }
    return false;
}

AdaptiveWorkspaceController& configure_adaptive_workspace(QWidget& window, const QString& key,
                                                          const QSize& minimum_size, double default_area_ratio,
                                                          QSettings* settings) {
    WorkspaceProfile profile;
    profile.key = key;
    profile.minimum_size = minimum_size;
    profile.default_area_ratio = default_area_ratio;
    auto* controller = new AdaptiveWorkspaceController(window, std::move(profile), settings);
    controller->set_remember_on_close(true);
    controller->restore();
    return *controller;
}

}  // namespace tav::ui
