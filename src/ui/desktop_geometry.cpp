// ui/desktop_geometry.cpp
#include "ui/desktop_geometry.hpp"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace tav::ui {

QRect clamp_rect_to_available(const QRect& rect, const QRect& available) {
    const int width = std::min(std::max(1, rect.width()), available.width());
    const int height = std::min(std::max(1, rect.height()), available.height());
    const int x = std::min(std::max(rect.x(), available.left()), available.right() - width + 1);
    const int y = std::min(std::max(rect.y(), available.top()), available.bottom() - height + 1);
    return {x, y, width, height};
}

WindowFit plan_window_fit(const QRect& available, const QSize& preferred, const QSize& minimum, int margin) {
    const int max_width = std::max(1, available.width() - 2 * margin);
    const int max_height = std::max(1, available.height() - 2 * margin);
    const int min_width = std::min(minimum.width(), max_width);
    const int min_height = std::min(minimum.height(), max_height);
    const int width = std::min(max_width, std::max(min_width, preferred.width()));
    const int height = std::min(max_height, std::max(min_height, preferred.height()));
    QRect target(0, 0, width, height);
    target.moveCenter(available.center());
    return {QSize(min_width, min_height), clamp_rect_to_available(target, available)};
}

QPoint frame_shift_into(const QRect& frame, const QRect& safe) {
    int dx = 0;
    if (frame.left() < safe.left()) {
        dx = safe.left() - frame.left();
    } else if (frame.right() > safe.right()) {
        dx = safe.right() - frame.right();
    }
    int dy = 0;
    if (frame.top() < safe.top()) {
        dy = safe.top() - frame.top();
    } else if (frame.bottom() > safe.bottom()) {
        dy = safe.bottom() - frame.bottom();
    }
    return {dx, dy};
}

std::optional<QRect> scale_native_work_area(const NativeMonitorInfo& native, const QRect& qt_screen) {
    const double monitor_width = static_cast<double>(native.monitor.right - native.monitor.left);
    const double monitor_height = static_cast<double>(native.monitor.bottom - native.monitor.top);
    if (monitor_width <= 0 || monitor_height <= 0) {
        return std::nullopt;
    }
    const double scale_x = qt_screen.width() / monitor_width;
    const double scale_y = qt_screen.height() / monitor_height;
    // nearbyint rounds half to even in the default rounding mode.
    const auto scaled = [](long offset, double scale) {
        return static_cast<int>(std::nearbyint(static_cast<double>(offset) * scale));
    };
    const int left = qt_screen.left() + scaled(native.work.left - native.monitor.left, scale_x);
    const int top = qt_screen.top() + scaled(native.work.top - native.monitor.top, scale_y);
    const int right = qt_screen.left() + scaled(native.work.right - native.monitor.left, scale_x);
    const int bottom = qt_screen.top() + scaled(native.work.bottom - native.monitor.top, scale_y);
    const QRect candidate(left, top, std::max(1, right - left), std::max(1, bottom - top));
    if (candidate.width() > qt_screen.width() || candidate.height() > qt_screen.height()) {
        return std::nullopt;
    }
    return candidate;
}

DialogFitLimits dialog_fit_limits(const QRect& available, const QSize& initial_maximum, const QSize& frame_extra,
                                  const QSize& current_minimum) {
    const QRect safe = available.adjusted(DIALOG_MARGIN, DIALOG_MARGIN, -DIALOG_MARGIN, -DIALOG_MARGIN);
    const QSize maximum(std::min(initial_maximum.width(), std::max(1, safe.width() - frame_extra.width())),
                        std::min(initial_maximum.height(), std::max(1, safe.height() - frame_extra.height())));
    const QSize minimum(std::min(std::max(DIALOG_MINIMUM.width(), current_minimum.width()), maximum.width()),
                        std::min(std::max(DIALOG_MINIMUM.height(), current_minimum.height()), maximum.height()));
    return {maximum, minimum};
}

QRect platform_work_area(const QWidget* window, const QScreen& screen) {
    const auto handle = window != nullptr ? static_cast<std::uintptr_t>(window->effectiveWinId()) : 0;
    if (const std::optional<NativeMonitorInfo> native = native_monitor_info(handle)) {
        if (const std::optional<QRect> scaled = scale_native_work_area(*native, screen.geometry())) {
            return *scaled;
        }
    }
    return screen.availableGeometry();
}

QRect available_geometry_for_window(const QWidget* window) {
    const QWidget* candidates[3] = {window, nullptr, QApplication::activeWindow()};
    if (window != nullptr && window->parentWidget() != nullptr) {
        candidates[1] = window->parentWidget()->window();
    }
    for (const QWidget* candidate : candidates) {
        if (candidate == nullptr) {
            continue;
        }
        if (const QScreen* screen = candidate->screen()) {
            return platform_work_area(candidate, *screen);
        }
    }
    const QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (screen == nullptr) {
        screen = QGuiApplication::primaryScreen();
    }
    if (screen != nullptr) {
        return platform_work_area(window, *screen);
    }
    return window != nullptr ? window->geometry() : QRect();
}

QRect fit_window_to_available(QWidget& window, std::optional<QSize> preferred_size, QSize minimum_size, int margin) {
    const QRect available = available_geometry_for_window(&window);
    const QSize preferred = preferred_size.value_or(window.sizeHint().expandedTo(window.size()));
    const WindowFit fit = plan_window_fit(available, preferred, minimum_size, margin);
    window.setMinimumSize(fit.minimum);
    window.setGeometry(fit.target);

    const QRect safe = available.adjusted(margin, margin, -margin, -margin);
    QRect frame = window.frameGeometry();
    const int excess_width = std::max(0, frame.width() - safe.width());
    const int excess_height = std::max(0, frame.height() - safe.height());
    if (excess_width > 0 || excess_height > 0) {
        window.resize(std::max(1, window.width() - excess_width), std::max(1, window.height() - excess_height));
        frame = window.frameGeometry();
    }
    const QPoint shift = frame_shift_into(frame, safe);
    if (!shift.isNull()) {
        window.move(window.pos() + shift);
    }
    return fit.target;
}

QRect recover_window_to_available(QWidget& window) {
    const QRect frame = window.frameGeometry();
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (screens.isEmpty()) {
        return frame;
    }
    const QScreen* best = nullptr;
    long long best_area = 0;
    for (const QScreen* screen : screens) {
        const QRect overlap = screen->availableGeometry().intersected(frame);
        const long long area = overlap.isEmpty() ? 0 : static_cast<long long>(overlap.width()) * overlap.height();
        if (area > best_area) {
            best_area = area;
            best = screen;
        }
    }
    if (best == nullptr) {
        best = QGuiApplication::primaryScreen() != nullptr ? QGuiApplication::primaryScreen() : screens.front();
    }
    const QRect clamped = clamp_rect_to_available(frame, best->availableGeometry());
    if (clamped != frame) {
        window.setGeometry(clamped);
    }
    return clamped;
}

}  // namespace tav::ui
