// drawing/RegionHitTester.cpp
#include "drawing/RegionHitTester.hpp"

#include <algorithm>
#include <cmath>

namespace tav::drawing {

namespace {

bool region_hit_tester_positive_finite(double value) { return std::isfinite(value) && value > 0.0; }

// Handles are drag targets of a selected drawing; a bare point region of a
// tool's own kind is an ordinary target.
bool is_handle_region(const HitRegion& region) {
    if (region.kind == "handle") {
        return true;
    }
    DrawingInteractionKind kind = DrawingInteractionKind::BODY;
    if (!region_kind_from_table(region.id, kind)) {
        return false;
    }
    return kind == DrawingInteractionKind::ANCHOR_HANDLE || kind == DrawingInteractionKind::CONTROL_POINT ||
           kind == DrawingInteractionKind::ROTATION_HANDLE || kind == DrawingInteractionKind::HANDLE;
}

double segment_distance(double px, double py, double ax, double ay, double bx, double by) {
    const double dx = bx - ax;
    const double dy = by - ay;
    const double length_sq = dx * dx + dy * dy;
    double t = 0.0;
    if (length_sq > 0.0) {
        t = std::clamp(((px - ax) * dx + (py - ay) * dy) / length_sq, 0.0, 1.0);
    }
    return std::hypot(px - (ax + t * dx), py - (ay + t * dy));
}

}  // namespace

RegionHitTester::RegionHitTester(DrawingView view, const SelectionManager* selection)
    : DrawingHitTester(selection), view_(view) {
    const double span_x = view_.x_max - view_.x_min;
    const double span_price = view_.price_max - view_.price_min;
    usable_ = region_hit_tester_positive_finite(span_x) && region_hit_tester_positive_finite(span_price) && region_hit_tester_positive_finite(view_.width) &&
              region_hit_tester_positive_finite(view_.height);
    if (usable_) {
        px_per_x_ = view_.width / span_x;
        px_per_price_ = view_.height / span_price;
        tolerance_x_ = REGION_HIT_TOLERANCE_PX / px_per_x_;
        tolerance_price_ = REGION_HIT_TOLERANCE_PX / px_per_price_;
    }
}

std::optional<std::string> RegionHitTester::hit_test(const DrawingObject& item, double x, double y) const {
    if (!usable_ || !item.visible || !std::isfinite(x) || !std::isfinite(y)) {
        return std::nullopt;
    }
    const DrawingBounds bounds = item.hit_bounds();
    if (x < bounds.left - tolerance_x_ || x > bounds.right + tolerance_x_ || y < bounds.bottom - tolerance_price_ ||
        y > bounds.top + tolerance_price_) {
        return std::nullopt;
    }
    const bool handles_offered = !item.locked && is_selected(item);
    const double sx = screen_x(x);
    const double sy = screen_y(y);
    std::optional<std::string> body;
    for (HitRegion& region : item.hit_regions()) {
        switch (region.shape) {
            case HitRegion::Shape::POINT: {
                if (is_handle_region(region) &&
                    (!handles_offered || region.point.x < view_.x_min || region.point.x > view_.x_max)) {
                    continue;
                }
                if (std::abs(x - region.point.x) <= tolerance_x_ && std::abs(y - region.point.price) <= tolerance_price_) {
                    return std::move(region.id);
                }
                break;
            }
            case HitRegion::Shape::SEGMENT: {
                const double distance = segment_distance(sx, sy, screen_x(region.start.x), screen_y(region.start.price),
                                                         screen_x(region.end.x), screen_y(region.end.price));
                if (distance <= REGION_HIT_TOLERANCE_PX) {
                    return std::move(region.id);
                }
                break;
            }
            case HitRegion::Shape::HORIZONTAL_LINE: {
                if (std::abs(y - region.point.price) > tolerance_price_) {
                    break;
                }
                if (is_handle_region(region)) {
                    const double centre = (view_.x_min + view_.x_max) / 2.0;
                    if (!handles_offered || std::abs(x - centre) > tolerance_x_) {
                        continue;
                    }
                }
                return std::move(region.id);
            }
            case HitRegion::Shape::VERTICAL_LINE: {
                if (std::abs(x - region.point.x) > tolerance_x_) {
                    break;
                }
                if (is_handle_region(region)) {
                    const double centre = (view_.price_min + view_.price_max) / 2.0;
                    if (!handles_offered || region.point.x < view_.x_min || region.point.x > view_.x_max ||
                        std::abs(y - centre) > tolerance_price_) {
                        continue;
                    }
                }
                return std::move(region.id);
            }
            case HitRegion::Shape::NONE:
                break;
            case HitRegion::Shape::AREA: {
                const DrawingBounds& area = region.area;
                if (x < area.left || x > area.right || y < area.bottom || y > area.top) {
                    break;
                }
                if (region.kind == "body") {
                    if (!body) {
                        body = std::move(region.id);
                    }
                    break;
                }
                return std::move(region.id);
            }
        }
    }
    return body;
}

}  // namespace tav::drawing
