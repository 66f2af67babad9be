// ovt_engine/interaction/DrawingHitTester.cpp
#include "ovt_engine/interaction/DrawingHitTester.hpp"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <stdexcept>

namespace tav::ovt_engine {

namespace {

constexpr std::string_view RISK_REWARD = "annotation.risk_reward";
constexpr std::string_view RECTANGLE = "annotation.rectangle";
constexpr std::string_view FIB_RETRACEMENT = "annotation.fibonacci_retracement";
constexpr std::string_view FIB_EXTENSION = "annotation.fibonacci_extension";
constexpr std::string_view PATH = "annotation.path";
constexpr std::string_view TREND_LINE = "annotation.trend_line";
constexpr std::string_view HORIZONTAL_LINE = "annotation.horizontal_line";
constexpr std::string_view VERTICAL_LINE = "annotation.vertical_line";

bool is_one_of(std::string_view value, std::initializer_list<std::string_view> names) {
    return std::find(names.begin(), names.end(), value) != names.end();
}

int priority_of(DrawingInteractionKind kind, bool selected) {
    switch (kind) {
        case DrawingInteractionKind::RESIZE_HANDLE: return selected ? 1100 : 890;
        case DrawingInteractionKind::ANCHOR_HANDLE: return selected ? 1090 : 880;
        case DrawingInteractionKind::ROTATION_HANDLE: return selected ? 1080 : 870;
        case DrawingInteractionKind::CONTROL_POINT: return selected ? 1070 : 860;
        case DrawingInteractionKind::HANDLE: return selected ? 1000 : 850;
        case DrawingInteractionKind::EDGE: return selected ? 900 : 800;
        case DrawingInteractionKind::BODY: return selected ? 700 : 600;
    }
    return 0;
}

bool handles_available(const ChartDrawingItem& item) { return item.selected() && !item.locked(); }

}  // namespace

std::pair<double, double> DrawingHitTester::data_tolerance(double pixels) const noexcept {
    const double width = std::max(chart_width_, 1);
    const double height = std::max(chart_height_, 1);
    return {(x_range_.second - x_range_.first) / width * pixels, (y_range_.second - y_range_.first) / height * pixels};
}

DrawingHitTester::Pixel DrawingHitTester::to_pixel(double x, double y) const noexcept {
    const double x_span = std::max(x_range_.second - x_range_.first, 1e-12);
    const double y_span = std::max(y_range_.second - y_range_.first, 1e-12);
    return {(x - x_range_.first) / x_span * std::max(chart_width_, 1),
            (y - y_range_.first) / y_span * std::max(chart_height_, 1)};
}

double DrawingHitTester::distance_to_segment(Pixel point, Pixel a, Pixel b, double* t_out) noexcept {
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    const double length_sq = dx * dx + dy * dy;
    double t = length_sq > 0.0 ? ((point.x - a.x) * dx + (point.y - a.y) * dy) / length_sq : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    if (t_out != nullptr) {
        *t_out = t;
    }
    return std::hypot(point.x - (a.x + t * dx), point.y - (a.y + t * dy));
}

VisibilityResult DrawingHitTester::visibility_for(const ChartDrawingItem& item) const {
    const ChartSpaceVisibilityPolicy& policy = visibility_policy_;
    const std::string_view type = item.type_id();
    const auto never = [&] { return policy.evaluate_span(policy.chart_right() + 1.0, policy.chart_right() + 2.0); };
    if (!item.visible()) {
        return never();
    }
    if (type == RISK_REWARD) {
        if (const auto rr = item.risk_reward()) {
            const double centre = (rr->left_x + rr->right_x) / 2.0;
            const std::array<HandlePosition, 5> handles{{{HandleType::LEFT, rr->left_x},
                                                         {HandleType::RIGHT, rr->right_x},
                                                         {HandleType::ENTRY, centre},
                                                         {HandleType::STOP, centre},
                                                         {HandleType::TARGET, centre}}};
            return policy.evaluate_span(rr->left_x, rr->right_x, handles);
        }
    } else if (type == RECTANGLE) {
        if (const auto rect = item.rectangle()) {
            const double left = std::min(rect->x, rect->x + rect->width);
            const double right = std::max(rect->x, rect->x + rect->width);
            const std::array<HandlePosition, 2> handles{{{HandleType::LEFT, left}, {HandleType::RIGHT, right}}};
            return policy.evaluate_span(left, right, handles);
        }
    } else if (type == FIB_RETRACEMENT) {
        if (const auto p = item.line_points()) {
            const std::array<HandlePosition, 2> handles{{{HandleType::START, p->x1}, {HandleType::END, p->x2}}};
            return policy.evaluate_span(std::min(p->x1, p->x2), std::max(p->x1, p->x2), handles);
        }
    } else if (type == FIB_EXTENSION) {
        if (const auto p = item.extension_points()) {
            const std::array<HandlePosition, 3> handles{
                {{HandleType::START, p->x1}, {HandleType::END, p->x2}, {HandleType::ENTRY, p->x3}}};
            return policy.evaluate_span(std::min({p->x1, p->x2, p->x3}), std::max({p->x1, p->x2, p->x3}), handles);
        }
    } else if (type == PATH) {
        const auto anchors = item.path_anchors();
        if (anchors.size() < 2) {
            return never();
        }
        const auto [lo, hi] = std::minmax_element(anchors.begin(), anchors.end(),
                                                  [](const auto& a, const auto& b) { return a.time < b.time; });
        return policy.evaluate_span(lo->time, hi->time);
    } else if (type == TREND_LINE) {
        if (const auto p = item.line_points()) {
            const std::array<HandlePosition, 2> handles{{{HandleType::START, p->x1}, {HandleType::END, p->x2}}};
            return policy.evaluate_span(p->x1, p->x2, handles);
        }
    } else if (type == VERTICAL_LINE) {
        const auto time = item.time() ? item.time() : item.x();
        if (time) {
            const std::array<HandlePosition, 1> handles{{{HandleType::ENTRY, *time}}};
            return policy.evaluate_span(*time, *time, handles);
        }
    }
    return policy.evaluate_span(policy.viewport_left(), policy.viewport_right());
}

std::optional<std::string> DrawingHitTester::hit_test(const ChartDrawingItem& item, double x, double y) const {
    const std::string_view type = item.type_id();
    if (type == RISK_REWARD) {
        return hit_rr_tool(item, x, y);
    }
    if (type == RECTANGLE) {
        return hit_rectangle(item, x, y);
    }
    if (type == FIB_RETRACEMENT) {
        return hit_fibonacci(item, false, x, y);
    }
    if (type == FIB_EXTENSION) {
        return hit_fibonacci(item, true, x, y);
    }
    if (type == PATH) {
        return hit_path(item, x, y);
    }
    if (type == TREND_LINE) {
        return hit_line_segment(item, x, y);
    }
    if (type == HORIZONTAL_LINE) {
        return hit_horizontal_line(item, x, y);
    }
    if (type == VERTICAL_LINE) {
        return hit_vertical_line(item, x, y);
    }
    return hit_reported_regions(item, x, y);
}

std::optional<std::string> DrawingHitTester::hit_line_segment(const ChartDrawingItem& item, double x,
                                                              double y) const {
    const VisibilityResult visibility = visibility_for(item);
    const auto p = item.line_points();
    if (!visibility.interactable || !p) {
        return std::nullopt;
    }
    const Pixel pointer = to_pixel(x, y);
    const Pixel start = to_pixel(p->x1, p->y1);
    const Pixel end = to_pixel(p->x2, p->y2);
    if (handles_available(item)) {
        if (visibility.is_handle_visible(HandleType::START) &&
            std::hypot(pointer.x - start.x, pointer.y - start.y) <= ANCHOR_RADIUS_PX) {
            return "start_anchor";
        }
        if (visibility.is_handle_visible(HandleType::END) &&
            std::hypot(pointer.x - end.x, pointer.y - end.y) <= ANCHOR_RADIUS_PX) {
            return "end_anchor";
        }
    }
    if (start.x == end.x && start.y == end.y) {
        return std::nullopt;
    }
    double t = 0.0;
    const double distance = distance_to_segment(pointer, start, end, &t);
    if (!visibility_policy_.is_logical_x_visible(p->x1 + t * (p->x2 - p->x1))) {
        return std::nullopt;
    }
    if (distance <= SEGMENT_DISTANCE_PX) {
        return "line";
    }
    return std::nullopt;
}

std::optional<std::string> DrawingHitTester::hit_path(const ChartDrawingItem& item, double x, double y) const {
    const auto anchors = item.path_anchors();
    if (anchors.size() < 2) {
        return std::nullopt;
    }
    const VisibilityResult visibility = visibility_for(item);
    if (!visibility.interactable) {
        return std::nullopt;
    }
    const Pixel pointer = to_pixel(x, y);
    if (handles_available(item)) {
        for (std::size_t i = 0; i < anchors.size(); ++i) {
            if (!visibility_policy_.is_logical_x_visible(anchors[i].time)) {
                continue;
            }
            const Pixel anchor = to_pixel(anchors[i].time, anchors[i].price);
            if (std::hypot(pointer.x - anchor.x, pointer.y - anchor.y) <= ANCHOR_RADIUS_PX) {
                return "anchor_" + std::to_string(i);
            }
        }
    }
    for (std::size_t i = 0; i + 1 < anchors.size(); ++i) {
        const Pixel a = to_pixel(anchors[i].time, anchors[i].price);
        const Pixel b = to_pixel(anchors[i + 1].time, anchors[i + 1].price);
        if (a.x == b.x && a.y == b.y) {
            continue;
        }
        double t = 0.0;
        const double distance = distance_to_segment(pointer, a, b, &t);
        const double nearest_x = anchors[i].time + t * (anchors[i + 1].time - anchors[i].time);
        if (!visibility_policy_.is_logical_x_visible(nearest_x)) {
            continue;
        }
        if (distance <= SEGMENT_DISTANCE_PX) {
            return "segment_" + std::to_string(i);
        }
    }
    return std::nullopt;
}

std::optional<std::string> DrawingHitTester::hit_rectangle(const ChartDrawingItem& item, double x, double y) const {
    const VisibilityResult visibility = visibility_for(item);
    const auto rect = item.rectangle();
    if (!visibility.interactable || !rect) {
        return std::nullopt;
    }
    const auto [x_tol, y_tol] = data_tolerance();
    const double left = std::min(rect->x, rect->x + rect->width);
    const double right = std::max(rect->x, rect->x + rect->width);
    const double visible_left = std::max(left, visibility.visible_left_boundary);
    const double visible_right = std::min(right, visibility.visible_right_boundary);
    // The rectangle's own naming: "top" is the lower price.
    const double top = std::min(rect->y, rect->y + rect->height);
    const double bottom = std::max(rect->y, rect->y + rect->height);
    const bool near_left = visibility.is_handle_visible(HandleType::LEFT) && std::abs(x - left) <= x_tol;
    const bool near_right = visibility.is_handle_visible(HandleType::RIGHT) && std::abs(x - right) <= x_tol;
    const bool near_top = std::abs(y - top) <= y_tol;
    const bool near_bottom = std::abs(y - bottom) <= y_tol;
    const bool within_x = visible_left - x_tol <= x && x <= visible_right + x_tol;
    const bool within_y = top - y_tol <= y && y <= bottom + y_tol;
    if (near_left && near_top) return "top_left";
    if (near_right && near_top) return "top_right";
    if (near_left && near_bottom) return "bottom_left";
    if (near_right && near_bottom) return "bottom_right";
    if (near_left && within_y) return "left";
    if (near_right && within_y) return "right";
    if (near_top && within_x) return "top";
    if (near_bottom && within_x) return "bottom";
    if (visible_left <= x && x <= visible_right && top <= y && y <= bottom) return "rectangle";
    return std::nullopt;
}

std::optional<std::string> DrawingHitTester::hit_rr_tool(const ChartDrawingItem& item, double x, double y) const {
    const VisibilityResult visibility = visibility_for(item);
    const auto rr = item.risk_reward();
    if (!visibility.interactable || !rr) {
        return std::nullopt;
    }
    const auto [x_tol, y_tol] = data_tolerance();
    const double left = std::min(rr->left_x, rr->right_x);
    const double right = std::max(rr->left_x, rr->right_x);
    const double visible_left = std::max(left, visibility.visible_left_boundary);
    const double visible_right = std::min(right, visibility.visible_right_boundary);
    const double bottom = std::min({rr->entry, rr->stop, rr->target});
    const double top = std::max({rr->entry, rr->stop, rr->target});
    const bool within_x = visible_left - x_tol <= x && x <= visible_right + x_tol;
    const bool within_y = bottom - y_tol <= y && y <= top + y_tol;
    const double centre = (left + right) / 2.0;
    const auto near = [&](double px, double py) { return std::abs(x - px) <= x_tol && std::abs(y - py) <= y_tol; };
    if (handles_available(item)) {
        if (visibility.is_handle_visible(HandleType::ENTRY) && near(centre, rr->entry)) return "entry_level";
        if (visibility.is_handle_visible(HandleType::STOP) && near(centre, rr->stop)) return "stop_level";
        if (visibility.is_handle_visible(HandleType::TARGET) && near(centre, rr->target)) return "target_level";
        if (visibility.is_handle_visible(HandleType::LEFT) && near(left, rr->entry)) return "left_width";
        if (visibility.is_handle_visible(HandleType::RIGHT) && near(right, rr->entry)) return "right_width";
    }
    if (within_x && (std::abs(y - rr->entry) <= y_tol || std::abs(y - rr->stop) <= y_tol ||
                     std::abs(y - rr->target) <= y_tol)) {
        return "rr";
    }
    if (within_y && (std::abs(x - left) <= x_tol || std::abs(x - right) <= x_tol)) {
        return "rr";
    }
    if (visible_left <= x && x <= visible_right && bottom <= y && y <= top) {
        return "rr_body";
    }
    return std::nullopt;
}

std::optional<std::string> DrawingHitTester::hit_horizontal_line(const ChartDrawingItem& item, double x,
                                                                 double y) const {
    const auto price = item.price() ? item.price() : item.y();
    if (!price || !visibility_for(item).interactable || !visibility_policy_.is_logical_x_visible(x)) {
        return std::nullopt;
    }
    const auto [x_tol, y_tol] = data_tolerance();
    if (handles_available(item)) {
        const double middle = (visibility_policy_.viewport_left() + visibility_policy_.viewport_right()) / 2.0;
        if (std::abs(x - middle) <= x_tol && std::abs(y - *price) <= y_tol) {
            return "price_handle";
        }
    }
    if (std::abs(y - *price) <= y_tol) {
        return "line";
    }
    return std::nullopt;
}

std::optional<std::string> DrawingHitTester::hit_vertical_line(const ChartDrawingItem& item, double x,
                                                               double y) const {
    const auto time = item.time() ? item.time() : item.x();
    if (!time) {
        return std::nullopt;
    }
    const VisibilityResult visibility = visibility_for(item);
    if (!visibility.interactable || !visibility_policy_.is_logical_x_visible(*time)) {
        return std::nullopt;
    }
    const auto [x_tol, y_tol] = data_tolerance();
    if (handles_available(item) && visibility.is_handle_visible(HandleType::ENTRY)) {
        const double middle = (y_range_.first + y_range_.second) / 2.0;
        if (std::abs(x - *time) <= x_tol && std::abs(y - middle) <= y_tol) {
            return "time_handle";
        }
    }
    if (std::abs(x - *time) <= x_tol) {
        return "line";
    }
    return std::nullopt;
}

std::optional<std::string> DrawingHitTester::hit_fibonacci(const ChartDrawingItem& item, bool extension, double x,
                                                           double y) const {
    const VisibilityResult visibility = visibility_for(item);
    if (!visibility.interactable) {
        return std::nullopt;
    }
    std::optional<DrawingBounds> bounds;
    try {
        bounds = item.bounds();
    } catch (const std::invalid_argument&) {
        return std::nullopt;
    }
    if (!bounds) {
        return std::nullopt;
    }
    const auto [x_tol, y_tol] = data_tolerance();
    const double visible_left = std::max(bounds->left, visibility.visible_left_boundary);
    const double visible_right = std::min(bounds->right, visibility.visible_right_boundary);
    const auto near = [&](double px, double py) { return std::abs(x - px) <= x_tol && std::abs(y - py) <= y_tol; };
    if (handles_available(item)) {
        if (extension) {
            if (const auto p = item.extension_points()) {
                if (visibility.is_handle_visible(HandleType::START) && near(p->x1, p->y1)) return "anchor_a";
                if (visibility.is_handle_visible(HandleType::END) && near(p->x2, p->y2)) return "anchor_b";
                if (visibility.is_handle_visible(HandleType::ENTRY) && near(p->x3, p->y3)) return "anchor_c";
            }
        } else if (const auto p = item.line_points()) {
            if (visibility.is_handle_visible(HandleType::START) && near(p->x1, p->y1)) return "start_anchor";
            if (visibility.is_handle_visible(HandleType::END) && near(p->x2, p->y2)) return "end_anchor";
        }
    }
    if (visible_left - x_tol <= x && x <= visible_right + x_tol) {
        for (const DrawingDerivedLevel& level : item.derived_levels()) {
            if (std::abs(y - level.price) <= y_tol) {
                return "level_" + level.key;
            }
        }
    }
    return std::nullopt;
}

std::optional<std::string> DrawingHitTester::hit_reported_regions(const ChartDrawingItem& item, double x,
                                                                  double y) const {
    const std::vector<DrawingHitRegion>* regions = item.hit_regions();
    if (regions == nullptr || !item.visible()) {
        return std::nullopt;
    }
    const auto [x_tol, y_tol] = data_tolerance();
    const Pixel pointer = to_pixel(x, y);
    const std::string* body = nullptr;
    for (const DrawingHitRegion& region : *regions) {
        if (region.x && region.y) {
            if (std::abs(x - *region.x) <= x_tol && std::abs(y - *region.y) <= y_tol) {
                return region.id;
            }
        } else if (region.start && region.end) {
            const Pixel a = to_pixel(region.start->first, region.start->second);
            const Pixel b = to_pixel(region.end->first, region.end->second);
            if (a.x == b.x && a.y == b.y) {
                continue;
            }
            if (distance_to_segment(pointer, a, b, nullptr) <= SEGMENT_DISTANCE_PX) {
                return region.id;
            }
        } else if (region.bounds.size() >= 4) {
            const auto [left, right] = std::minmax(region.bounds[0], region.bounds[1]);
            const auto [bottom, top] = std::minmax(region.bounds[2], region.bounds[3]);
            if (left <= x && x <= right && bottom <= y && y <= top) {
                if (region.kind == "body") {
                    body = &region.id;
                    continue;
                }
                return region.id;
            }
        }
    }
    if (body != nullptr) {
        return *body;
    }
    return std::nullopt;
}

DrawingInteractionKind DrawingHitTester::interaction_kind(const ChartDrawingItem& item, std::string_view region) {
    if (is_one_of(region, {"top", "left", "right", "bottom", "top_left", "top_right", "bottom_left", "bottom_right",
                           "left_width", "right_width", "entry_level", "stop_level", "target_level"})) {
        return DrawingInteractionKind::RESIZE_HANDLE;
    }
    if (is_one_of(region, {"anchor_a", "anchor_b", "anchor_c", "start_anchor", "end_anchor", "time_handle",
                           "price_handle"}) ||
        region.starts_with("anchor_")) {
        return DrawingInteractionKind::ANCHOR_HANDLE;
    }
    if (region.starts_with("control_")) {
        return DrawingInteractionKind::CONTROL_POINT;
    }
    if (region == "rotation_handle") {
        return DrawingInteractionKind::ROTATION_HANDLE;
    }
    if (region == "rr" || region == "line" || region.starts_with("segment_") || region.starts_with("level_")) {
        return DrawingInteractionKind::EDGE;
    }
    if (is_one_of(region, {"path", "rr_body", "rectangle"})) {
        return DrawingInteractionKind::BODY;
    }
    if (const std::vector<DrawingHitRegion>* regions = item.hit_regions()) {
        for (const DrawingHitRegion& reported : *regions) {
            if (reported.id != region) {
                continue;
            }
            if (is_one_of(reported.kind, {"edge", "line", "segment", "move_region", "derived_level"})) {
                return DrawingInteractionKind::EDGE;
            }
            if (reported.kind == "handle") {
                return DrawingInteractionKind::HANDLE;
            }
            return DrawingInteractionKind::BODY;
        }
    }
    return DrawingInteractionKind::BODY;
}

std::string_view DrawingHitTester::cursor_for(const ChartDrawingItem& item, std::string_view region,
                                              DrawingInteractionKind kind) {
    if (item.locked()) return "default";
    if (kind == DrawingInteractionKind::ROTATION_HANDLE) return "rotation";
    if (kind == DrawingInteractionKind::ANCHOR_HANDLE || kind == DrawingInteractionKind::CONTROL_POINT) return "cross";
    if (is_one_of(region, {"left", "right", "left_width", "right_width"})) return "resize_horizontal";
    if (is_one_of(region, {"top", "bottom", "stop_level", "entry_level", "target_level"})) return "resize_vertical";
    if (region == "top_left" || region == "bottom_right") return "resize_diagonal_forward";
    if (region == "top_right" || region == "bottom_left") return "resize_diagonal_backward";
    if (region == "rr_body") return "default";
    return "move";
}

DrawingHitCandidate DrawingHitTester::candidate_for(const ChartDrawingItem& item, std::string region,
                                                    int z_order) const {
    const DrawingInteractionKind kind = interaction_kind(item, region);
    std::string cursor(cursor_for(item, region, kind));
    return DrawingHitCandidate{&item,   std::move(region), kind, priority_of(kind, item.selected()),
                               z_order, kind != DrawingInteractionKind::BODY, std::move(cursor)};
}

std::vector<DrawingHitCandidate> DrawingHitTester::collect_candidates(const DrawingItemsSnapshot& snapshot, double x,
                                                                      double y) const {
    std::vector<DrawingHitCandidate> candidates;
    for (std::size_t z = 0; z < snapshot.objects.size(); ++z) {
        const ChartDrawingItemPtr& item = snapshot.objects[z];
        if (!item || !item->visible()) {
            continue;
        }
        if (auto region = hit_test(*item, x, y)) {
            candidates.push_back(candidate_for(*item, std::move(*region), static_cast<int>(z)));
        }
    }
    return candidates;
}

std::optional<DrawingHitCandidate> DrawingHitTester::resolve_scene(const DrawingItemsSnapshot& snapshot, double x,
                                                                   double y) const {
    std::optional<DrawingHitCandidate> best;
    for (std::size_t z = 0; z < snapshot.objects.size(); ++z) {
        const ChartDrawingItemPtr& item = snapshot.objects[z];
        if (!item || !item->visible()) {
            continue;
        }
        auto region = hit_test(*item, x, y);
        if (!region) {
            continue;
        }
        DrawingHitCandidate candidate = candidate_for(*item, std::move(*region), static_cast<int>(z));
        if (!best || candidate.rank() > best->rank()) {
            best = std::move(candidate);
        }
    }
    return best;
}

std::optional<std::pair<const ChartDrawingItem*, std::string>> DrawingHitTester::hit_test_scene(
    const DrawingItemsSnapshot& snapshot, double x, double y) const {
    auto winner = resolve_scene(snapshot, x, y);
    if (!winner) {
        return std::nullopt;
    }
    return std::pair<const ChartDrawingItem*, std::string>{winner->item, std::move(winner->region)};
}

}  // namespace tav::ovt_engine
