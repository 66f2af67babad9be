// ovt_engine/widgets/OVTChartWidget_drawings.cpp
//
// The chart's side of the drawing tools: the scene binding and its change
// handler, the chart-space room kept for drawings, the snapshot the frame
// paints and the hit tester the drawing controllers query.
#include <algorithm>
#include <limits>
#include <stdexcept>

#include "ovt_engine/widgets/OVTChartWidget.hpp"

namespace tav::ovt_engine {

void OVTChartWidget::release_drawing_scene_subscription() noexcept {
    if (drawing_scene_unsubscribe_) {
        try {
            drawing_scene_unsubscribe_();
        } catch (...) {  // NOLINT(bugprone-empty-catch): a failing removal leaves nothing to undo
        }
        drawing_scene_unsubscribe_ = nullptr;
    }
}

void OVTChartWidget::bind_drawing_scene(const std::shared_ptr<ChartDrawingScene>& scene) {
    release_drawing_scene_subscription();
    drawing_scene_ = scene;
    if (scene) {
        drawing_scene_unsubscribe_ = scene->subscribe([this](const DrawingSceneChange& /*change*/) {
            on_drawing_scene_changed();
        });
    }
    combined_stale_ = true;
    reserve_drawing_chart_space();
    update();
}

void OVTChartWidget::on_drawing_scene_changed() {
    reserve_drawing_chart_space();
    combined_stale_ = true;
    mark_dirty(DirtyFlag::DRAWINGS);
    update();
}

void OVTChartWidget::reserve_drawing_chart_space() {
    const double market_end = std::max(chart_space.market_end, 1.0);
    double required_start = std::numeric_limits<double>::infinity();
    double required_end = -std::numeric_limits<double>::infinity();
    if (const auto scene = drawing_scene_.lock()) {
        for (const ChartDrawingItemPtr& item : scene->visible()) {
            if (!item) {
                continue;
            }
            std::optional<DrawingBounds> bounds;
            try {
                bounds = item->bounds();
            } catch (const std::invalid_argument&) {
                continue;  // broken geometry reserves nothing
            } catch (const std::domain_error&) {
                continue;
            }
            if (!bounds) {
                continue;
            }
            required_start = std::min(required_start, std::min(bounds->left, bounds->right));
            required_end = std::max(required_end, std::max(bounds->left, bounds->right));
        }
    }
    if (required_start == std::numeric_limits<double>::infinity()) {
        required_start = chart_space.market_start;
        required_end = market_end;
    }
    drawing_required_start_ = required_start;
    drawing_content_end_ = std::max(market_end, required_end);
    // The viewport controller works on this same chart space.
    chart_space.ensure_past_space(required_start);
    replay_chart_space_signature_.reset();
    maintain_future_editing_region();
}

double OVTChartWidget::future_editing_margin() const noexcept {
    const double span = std::max(1.0, camera.visible_end - camera.visible_start);
    return std::clamp(span * future_editing_margin_ratio, future_editing_margin_min, future_editing_margin_max);
}

void OVTChartWidget::maintain_future_editing_region() {
    const double content_end = std::max({chart_space.market_end, drawing_content_end_, camera.visible_end});
    const double margin = future_editing_margin();
    chart_space.ensure_past_space(camera.visible_start);
    chart_space.maintain_future_editing_region(content_end, margin);
    replay_chart_space_signature_.reset();
}

DrawingItemsSnapshotPtr OVTChartWidget::drawing_snapshot() {
    const auto scene = drawing_scene_.lock();
    DrawingItemsSnapshotPtr base = scene ? scene->snapshot() : nullptr;
    if (base && unsupported_items_.empty()) {
        return base;
    }
    if (!base) {
        base = drawing_items_;  // the empty "unbound" snapshot
    }
    if (unsupported_items_.empty()) {
        return base;
    }
    if (combined_stale_ || combined_from_ != base) {
        auto combined = std::make_shared<DrawingItemsSnapshot>(*base);
        combined->objects.insert(combined->objects.end(), unsupported_items_.begin(), unsupported_items_.end());
        combined_drawing_items_ = std::move(combined);
        combined_from_ = base;
        combined_stale_ = false;
    }
    return combined_drawing_items_;
}

DrawingHitTestManager OVTChartWidget::drawing_hit_tester() {
    viewport_state.width = std::max(width(), 1);
    viewport_state.height = std::max(height(), 1);
    (void)viewport_controller->build_render_range(playback_controller.current_index(), viewport_state,
                                                  playback_controller.visible_history_start(),
                                                  playback_controller.visible_history_end());
    return DrawingHitTestManager(ChartSpaceVisibilityPolicy(camera, chart_space), width(), height(),
                                 {camera.visible_start, camera.visible_end}, {camera.price_min, camera.price_max});
}

std::optional<std::string> OVTChartWidget::hit_test_drawing(const ChartDrawingItem& item, double x, double y) {
    return drawing_hit_tester().hit_test(item, x, y);
}

VisibilityResult OVTChartWidget::drawing_visibility_for(const ChartDrawingItem& item) {
    return drawing_hit_tester().visibility_for(item);
}

}  // namespace tav::ovt_engine
