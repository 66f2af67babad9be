// ui/floating_panel_geometry.cpp
#include "ui/floating_panel_geometry.hpp"

#include <algorithm>

namespace tav::ui {

QPoint recoverable_floating_panel_position(QPoint position, QSize panel_size,
                                           const std::optional<QRect>& movement_rect, FloatingPanelGrabArea grab) {
    if (!movement_rect || movement_rect->isEmpty()) {
        return position;
    }
    const QRect& area = *movement_rect;
    const int w = std::max(1, panel_size.width());
    const int h = std::max(1, panel_size.height());
    const int reachable_width = std::min(w, std::max(1, grab.grab_width));
    const int reachable_height = std::min(h, std::max(1, grab.header_height));
    const int smallest_x = area.left() - w + reachable_width;
    const int largest_x = area.right() - reachable_width + 1;
    const int smallest_y = area.top();
    const int largest_y = area.bottom() - reachable_height + 1;
    const int x = std::min(std::max(position.x(), smallest_x), largest_x);
    const int y = std::min(std::max(position.y(), smallest_y), largest_y);
    return {x, y};
}

}  // namespace tav::ui
