// ovt_engine/renderers/CoveredArea.cpp
#include "ovt_engine/renderers/CoveredArea.hpp"

namespace tav::ovt_engine {

QRectF clear_of_covers(const QRectF& box, std::span<const QRect> covers, ClearSide side, double low, double high,
                       double gap) {
    QRectF moved = box;
    // Each step passes one window, so as many steps as windows reach the end.
    for (std::size_t step = 0; step <= covers.size(); ++step) {
        const QRect* met = nullptr;
        for (const QRect& cover : covers) {
            if (QRectF(cover).intersects(moved)) {
                met = &cover;
                break;
            }
        }
        if (met == nullptr) {
            return moved.left() >= low && moved.right() <= high ? moved : box;
        }
        if (side == ClearSide::LEFTWARDS) {
            moved.moveRight(QRectF(*met).left() - gap);
        } else {
            moved.moveLeft(QRectF(*met).right() + gap);
        }
        if (moved.left() < low || moved.right() > high) {
            return box;
        }
    }
    return box;
}

std::int64_t covered_area(const QRect& box, std::span<const QRect> covers) {
    std::int64_t area = 0;
    for (const QRect& cover : covers) {
        const QRect both = box.intersected(cover);
        if (!both.isEmpty()) {
            area += static_cast<std::int64_t>(both.width()) * both.height();
        }
    }
    return area;
}

}  // namespace tav::ovt_engine
