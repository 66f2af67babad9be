// ui/floating_panel_geometry.hpp
//
// Placement of floating panels that may partly leave their movement area as
// long as a grab area of their header stays reachable: a panel may hang out
// to the left until only its rightmost `grab_width` pixels remain inside, out
// to the right until only its leftmost `grab_width` pixels remain, never above
// the area's top, and down until only its top `header_height` pixels remain.
// A panel narrower than the grab width (or lower than the header) stays
// wholly inside in that direction.
#pragma once

#include <optional>

#include <QPoint>
#include <QRect>
#include <QSize>

namespace tav::ui {

inline constexpr int TRADING_PANEL_RECOVERY_HEADER_HEIGHT = 32;
inline constexpr int TRADING_PANEL_RECOVERY_GRAB_WIDTH = 120;

struct FloatingPanelGrabArea {
    int header_height = TRADING_PANEL_RECOVERY_HEADER_HEIGHT;
    int grab_width = TRADING_PANEL_RECOVERY_GRAB_WIDTH;
};

//! The nearest position that keeps the grab area inside `movement_rect`
//! (Qt's inclusive edges). No or an empty rectangle gives `position`
//! unchanged; a zero or negative panel size counts as 1 px. When a smallest
//! bound exceeds its largest, the largest wins.
[[nodiscard]] QPoint recoverable_floating_panel_position(QPoint position, QSize panel_size,
                                                         const std::optional<QRect>& movement_rect,
                                                         FloatingPanelGrabArea grab = {});

}  // namespace tav::ui
