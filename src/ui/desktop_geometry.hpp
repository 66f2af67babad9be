// ui/desktop_geometry.hpp
//
// Sizing and placing windows inside the usable area of their screen. The
// arithmetic (clamping, fitting, scaling a native work area) is plain
// functions of rectangles; the widget operations gather the inputs from Qt
// and apply the result.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <optional>

#include "ui/native_window_metrics.hpp"

class QScreen;
class QWidget;

namespace tav::ui {

inline constexpr QSize DEFAULT_FIT_MINIMUM{480, 320};
inline constexpr int DEFAULT_FIT_MARGIN = 16;

//! `rect` moved, and shrunk first if larger, inside `available` (Qt's
//! inclusive right and bottom edges).
[[nodiscard]] QRect clamp_rect_to_available(const QRect& rect, const QRect& available);

//! The size and minimum size a window gets when fitted into `available`.
struct WindowFit {
    QSize minimum;
    QRect target;  // centred on the available area and clamped into it
};
[[nodiscard]] WindowFit plan_window_fit(const QRect& available, const QSize& preferred, const QSize& minimum,
                                        int margin);

//! How far a frame must move to lie inside `safe` (left/top edges win).
[[nodiscard]] QPoint frame_shift_into(const QRect& frame, const QRect& safe);

//! A native work area scaled into Qt's coordinates of a screen whose Qt
//! geometry is `qt_screen`; nothing when the native monitor has no size or
//! the result is larger than the screen.
[[nodiscard]] std::optional<QRect> scale_native_work_area(const NativeMonitorInfo& native, const QRect& qt_screen);

//! The limits the dialog guard gives a dialog.
struct DialogFitLimits {
    QSize maximum;
    QSize minimum;
};
[[nodiscard]] DialogFitLimits dialog_fit_limits(const QRect& available, const QSize& initial_maximum,
                                                const QSize& frame_extra, const QSize& current_minimum);

inline constexpr int DIALOG_MARGIN = 12;
inline constexpr QSize DIALOG_MINIMUM{360, 240};

//! The platform work area of `window` on `screen`.
[[nodiscard]] QRect platform_work_area(const QWidget* window, const QScreen& screen);

//! The work area for a window: the screen of the window, its parent's window
//! or the active window; else the screen under the cursor or the primary
//! screen; else the window's own geometry.
[[nodiscard]] QRect available_geometry_for_window(const QWidget* window);

//! Sizes, centres and fits a top-level window; returns the target rectangle.
QRect fit_window_to_available(QWidget& window, std::optional<QSize> preferred_size = std::nullopt,
                              QSize minimum_size = DEFAULT_FIT_MINIMUM, int margin = DEFAULT_FIT_MARGIN);

//! Pulls a window back onto the screen it overlaps most (the primary screen
//! when it overlaps none); returns the clamped frame rectangle.
QRect recover_window_to_available(QWidget& window);

}  // namespace tav::ui
