// controllers/DrawingDragController.cpp
#include "controllers/DrawingDragController.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <exception>
#include <initializer_list>
#include <string>
#include <type_traits>
#include <utility>

#include "controllers/controller_guard.hpp"
#include "drawing/DrawingCommandDispatcher.hpp"
#include "drawing/DrawingObjectManager.hpp"
#include "drawing/DrawingScene.hpp"
#include "drawing/DrawingStateCommand.hpp"
#include "drawing/FibonacciExtension.hpp"
#include "drawing/FibonacciRetracement.hpp"
#include "drawing/HorizontalLine.hpp"
#include "drawing/PathTool.hpp"
#include "drawing/RRTool.hpp"
#include "drawing/Rectangle.hpp"
#include "drawing/TrendLine.hpp"
#include "drawing/VerticalLine.hpp"
#include "drawing/drawing_persistence.hpp"

namespace tav::controllers {

using drawing::DrawingObject;
using drawing::DrawingObjectPtr;

namespace {

bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

bool one_of(std::string_view value, std::initializer_list<std::string_view> names) {
    for (std::string_view name : names) {
        if (value == name) {
            return true;
        }
    }
    return false;
}

bool snapped_type(const std::string& type) {
    return type == drawing::TRENDLINE_TYPE_ID || type == drawing::FIBONACCI_RETRACEMENT_TYPE_ID ||
           type == drawing::FIBONACCI_EXTENSION_TYPE_ID || type == drawing::PATH_TYPE_ID;
}

bool builtin_type(const std::string& type) {
    return snapped_type(type) || type == drawing::RECTANGLE_TYPE_ID || type == drawing::HORIZONTAL_LINE_TYPE_ID ||
           type == drawing::VERTICAL_LINE_TYPE_ID || type == drawing::RR_TYPE_ID;
}

//! The regions of a snapped type that move one anchor.
bool anchor_region(const std::string& type, std::string_view mode) {
    if (type == drawing::TRENDLINE_TYPE_ID || type == drawing::FIBONACCI_RETRACEMENT_TYPE_ID) {
        return one_of(mode, {"start_anchor", "end_anchor", "point_a", "point_b"});
    }
    if (type == drawing::FIBONACCI_EXTENSION_TYPE_ID) {
        return one_of(mode, {"anchor_a", "anchor_b", "anchor_c", "point_a", "point_b", "point_c"});
    }
    if (type == drawing::PATH_TYPE_ID) {
        return starts_with(mode, "anchor_");
    }
    return false;
}

bool rectangle_handle(std::string_view mode) {
    return one_of(mode, {"top_left", "top_right", "bottom_left", "bottom_right", "left", "right", "top", "bottom"});
}

bool rr_handle(std::string_view mode) {
    return one_of(mode, {"entry_level", "stop_level", "target_level", "left_width", "right_width", "rr_left",
                         "rr_right", "rr_entry", "rr_stop", "rr_target"});
}

std::optional<std::int64_t> segment_index(std::string_view mode) {
    constexpr std::string_view prefix = "segment_";
    if (!starts_with(mode, prefix)) {
        return std::nullopt;
    }
    const std::string_view digits = mode.substr(prefix.size());
    std::int64_t index = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), index);
    if (error != std::errc() || end != digits.data() + digits.size() || digits.empty()) {
        return std::nullopt;
    }
    return index;
}

}  // namespace

DrawingDragController::DrawingDragController(Services services)
    : creation_(services.creation != nullptr ? services.creation : &drawing_controller()),
      objects_(services.objects != nullptr ? services.objects : &drawing::object_manager()),
      dispatcher_(services.dispatcher != nullptr ? services.dispatcher : &drawing::drawing_command_dispatcher()) {}

void DrawingDragController::configure(const std::shared_ptr<DrawingControllerChart>& chart,
                                      CandleFrameProvider frame_provider, std::function<void()> view_change,
                                      TimeDomainProvider time_provider) {
    chart_ = chart;
    dataframe_provider = std::move(frame_provider);
    manual_view_change_callback = std::move(view_change);
    time_domain_provider = std::move(time_provider);
}

void DrawingDragController::count(std::string_view name, std::int64_t amount) const {
    if (profiler_ != nullptr) {
        profiler_->count_drag(name, amount);
    }
}

template <class F>
void DrawingDragController::measure(std::string_view name, F&& work) const {
    if (profiler_ == nullptr) {
        work();
        return;
    }
    profiler_->measure_drag(
        name, [](void* context) { (*static_cast<std::remove_reference_t<F>*>(context))(); }, &work);
}

// --- helpers -------------------------------------------------------------------------------------

void DrawingDragController::ensure_chart_space_for_x(double value) const {
    if (std::shared_ptr<DrawingControllerChart> target = chart_.lock()) {
        target->ensure_chart_space_for_x(value);
    }
}

void DrawingDragController::ensure_chart_space_for_item(const DrawingObject* item) const {
    if (item == nullptr) {
        return;
    }
    drawing::DrawingBounds bounds;
    try {
        bounds = item->bounds();
    } catch (const std::exception&) {
        return;  // a drawing without readable bounds is skipped
    }
    ensure_chart_space_for_x(std::max(bounds.left, bounds.right));
}

void DrawingDragController::invalidate_committed_drawing() const {
    if (std::shared_ptr<DrawingControllerChart> target = chart_.lock()) {
        target->mark_drawings_dirty();
    }
}

std::optional<drawing::DrawingTimeSource> DrawingDragController::time_source() const {
    if (time_domain_provider) {
        return time_domain_provider();
    }
    if (dataframe_provider) {
        if (const core::CandleSeries* frame = dataframe_provider()) {
            return drawing::DrawingTimeSource::candle_table(*frame);
        }
    }
    return std::nullopt;
}

void DrawingDragController::refresh_selected_anchor(DrawingObject* item) const {
    if (item == nullptr) {
        return;
    }
    std::optional<drawing::DrawingTimeSource> source = time_source();
    if (!source) {
        return;
    }
    try {
        drawing::capture_item(item, *source);
    } catch (const std::exception& error) {
        core::get_logger(CONTROLLER_LOGGER)
            ->warn("time anchors of {} not captured: {}", item->debug_repr(), error.what());
    }
}

void DrawingDragController::capture_selected_anchor() const { refresh_selected_anchor(objects_->selected_item().get()); }

DrawingObjectPtr DrawingDragController::selected_in_scene() const {
    DrawingObjectPtr item = objects_->selected_item();
    drawing::DrawingScene* scene = objects_->scene();
    if (!item || scene == nullptr || !scene->contains(*item)) {
        return nullptr;  // gone with the scene's change, before the selection was told
    }
    return item;
}

void DrawingDragController::end_drag() noexcept {
    dragging = false;
    drawing_drag_before.reset();
    pressed_item_.reset();
}

// --- press ---------------------------------------------------------------------------------------

void DrawingDragController::chart_pressed(double x, double y, std::string_view button) noexcept {
    run_controller_guarded(
        "drawing press", [&] { press(x, y, button); }, [this] { end_drag(); });
}

void DrawingDragController::press(double x, double y, std::string_view button) {
    std::shared_ptr<DrawingControllerChart> target = chart_.lock();
    if (button == "right") {
        if (creation_->armed()) {
            if (creation_->mode_is(MODE_PATH)) {
                creation_->finish_path_creation();
            } else {
                creation_->cancel_current_creation();
            }
            return;
        }
        panning = true;
        pan_start_x = x;
        pan_start_y = y;
        view_at_press.reset();
        if (target) {
            if (std::optional<drawing::DrawingView> view = target->drawing_view()) {
                view_at_press = PanRange{view->x_min, view->x_max, view->price_min, view->price_max};
            }
        }
        if (profiler_ != nullptr) {
            profiler_->start_drag_profile("chart_pan");
        }
        if (manual_view_change_callback) {
            count("manual_view_change_callbacks");
            manual_view_change_callback();
        }
        return;
    }
    if (creation_->armed()) {
        // The tool owns the press: the click that follows places its anchor.
        creation_press_ = DrawingCreationPoint{x, y};
        creation_pointer_.reset();
        return;
    }
    if (target && target->drawing_multi_select_modifier()) {
        return;
    }
    std::optional<drawing::DrawingHitCandidate> candidate = objects_->resolve_at(x, y);
    if (!candidate || !candidate->item) {
        return;
    }
    DrawingObjectPtr item = candidate->item;
    // A press on a drawing that is not the selected one moves it whole (it
    // showed no handles to grab); the click of the same press selects it.
    const bool whole = item != objects_->selected_item();
    const std::string& type = item->type_id();
    const std::string& region = candidate->region;
    bool lock_tested = true;
    if (type == drawing::TRENDLINE_TYPE_ID) {
        lock_tested = false;  // its setters refuse changes while locked
        drag_mode = region;
    } else if (type == drawing::HORIZONTAL_LINE_TYPE_ID) {
        drag_mode = "hline";
    } else if (type == drawing::VERTICAL_LINE_TYPE_ID) {
        drag_mode = "vline";
    } else if (type == drawing::PATH_TYPE_ID && whole) {
        drag_mode = "path";  // a segment of a selected path bends; an unselected path moves
    } else if (builtin_type(type)) {
        drag_mode = region;
    } else {
        return;
    }
    if (lock_tested && item->locked) {
        return;
    }
    if (type == drawing::RR_TYPE_ID && region == "rr_body") {
        return;
    }
    dragging = true;
    drag_start_x = x;
    drag_start_y = y;
    drawing_drag_before = item->to_dict();
    pressed_item_ = std::move(item);
}

// --- move ----------------------------------------------------------------------------------------

void DrawingDragController::chart_moved(double x, double y) noexcept {
    // A failing step leaves the drag running, so the release still records
    // whatever the drawing became.
    run_controller_guarded("drawing move", [&] { move(x, y); });
}

void DrawingDragController::move(double x, double y) {
    count("drag_controller_chart_moved");
    if (creation_press_) {
        creation_pointer_ = DrawingCreationPoint{x, y};
    }
    if (creation_->mode_is(MODE_RECTANGLE) && !creation_->click_point_1) {
        return;
    }
    if (panning) {
        measure("pan_mouse_move", [&] { queue_pan_to(x, y); });
        return;
    }
    if (dragging) {
        DrawingObjectPtr item = selected_in_scene();
        if (!item || item != pressed_item_) {
            dragging = false;
            drag_mode.reset();
        } else {
            ensure_chart_space_for_x(x);
            drag_step(item, x, y);
            return;
        }
    }
    if (creation_->armed()) {
        creation_->update_preview(x, y);
        return;
    }
    hover(x, y);
}

void DrawingDragController::move_whole(DrawingObject& item, double x, double y) {
    item.move_by(x - drag_start_x.value_or(x), y - drag_start_y.value_or(y));
    drag_start_x = x;
    drag_start_y = y;
}

void DrawingDragController::drag_step(const DrawingObjectPtr& item, double x, double y) {
    const std::string& type = item->type_id();
    const std::string mode = drag_mode.value_or(std::string());
    count("drawing_drag_updates");
    if (!snapped_type(type)) {
        count("selected_drawing_drag_updates");
    }
    if (snapped_type(type)) {
        const DrawingCreationPoint p = creation_->resolve_snap_point(x, y);
        ensure_chart_space_for_x(p.x);
        if (anchor_region(type, mode)) {
            item->resize(mode, p.x, p.y);
        } else if (type == drawing::PATH_TYPE_ID && starts_with(mode, "segment_")) {
            if (std::optional<std::int64_t> index = segment_index(mode)) {
                auto& path = static_cast<drawing::PathTool&>(*item);
                path.insert_anchor_between(*index, p.x, p.y);
                drag_mode = "anchor_" + std::to_string(*index + 1);
            }
        } else {
            move_whole(*item, p.x, p.y);
        }
        ensure_chart_space_for_item(item.get());
        invalidate_committed_drawing();
        return;
    }
    if (type == drawing::RECTANGLE_TYPE_ID) {
        if (mode == "rectangle") {
            move_whole(*item, x, y);
        } else if (rectangle_handle(mode)) {
            item->resize(mode, x, y);
        } else {
            return;
        }
        ensure_chart_space_for_item(item.get());
        refresh_selected_anchor(item.get());
        invalidate_committed_drawing();
        return;
    }
    if (mode == "hline") {
        if (auto* line = dynamic_cast<drawing::HorizontalLine*>(item.get())) {
            line->set_price(y);
            invalidate_committed_drawing();
        }
        return;
    }
    if (mode == "vline") {
        if (auto* line = dynamic_cast<drawing::VerticalLine*>(item.get())) {
            line->set_time(x);
            ensure_chart_space_for_x(x);
            invalidate_committed_drawing();
        }
        return;
    }
    if (type == drawing::RR_TYPE_ID) {
        if (mode == "rr") {
            move_whole(*item, x, y);
        } else if (rr_handle(mode)) {
            item->resize(mode, x, y);
        } else {
            return;
        }
        ensure_chart_space_for_item(item.get());
        invalidate_committed_drawing();
    }
}

void DrawingDragController::hover(double x, double y) {
    objects_->hover_at(x, y);
    std::shared_ptr<DrawingControllerChart> target = chart_.lock();
    if (!target) {
        return;
    }
    const std::optional<drawing::DrawingHitCandidate>& candidate = objects_->hovered_candidate();
    const std::optional<ChartCursor> cursor =
        candidate && objects_->hovered_item() ? hover_cursor_for(candidate->cursor) : std::nullopt;
    if (cursor) {
        target->set_cursor(*cursor);
    } else {
        target->unset_cursor();
    }
}

// --- release -------------------------------------------------------------------------------------

void DrawingDragController::chart_released() noexcept {
    run_controller_guarded("drawing release", [this] { release(); },
                           [this] {
                               end_drag();
                               panning = false;
                               creation_press_.reset();
                               creation_pointer_.reset();
                           });
}

bool DrawingDragController::dragged_apart(const DrawingCreationPoint& from, const DrawingCreationPoint& to) const {
    std::shared_ptr<DrawingControllerChart> target = chart_.lock();
    const std::optional<drawing::DrawingView> view = target ? target->drawing_view() : std::nullopt;
    if (!view || !(view->x_max > view->x_min) || !(view->price_max > view->price_min)) {
        return !(from == to);
    }
    const double dx = (to.x - from.x) / (view->x_max - view->x_min) * view->width;
    const double dy = (to.y - from.y) / (view->price_max - view->price_min) * view->height;
    return dx * dx + dy * dy >= CREATION_DRAG_PIXELS * CREATION_DRAG_PIXELS;
}

void DrawingDragController::finish_creation_drag() {
    const std::optional<DrawingCreationPoint> press = std::exchange(creation_press_, std::nullopt);
    const std::optional<DrawingCreationPoint> pointer = std::exchange(creation_pointer_, std::nullopt);
    // The press placed an anchor and the tool waits for the next one: the
    // release point is that anchor, as a second click there would be.
    if (press && pointer && creation_->armed() && creation_->creation_pending() && dragged_apart(*press, *pointer)) {
        creation_->chart_clicked(pointer->x, pointer->y);
    }
}

void DrawingDragController::release() {
    finish_creation_drag();
    const bool was_dragging = dragging;
    dragging = false;
    DrawingObjectPtr pressed = std::move(pressed_item_);
    pressed_item_.reset();
    std::optional<core::Json> before = std::move(drawing_drag_before);
    drawing_drag_before.reset();
    DrawingObjectPtr selected = selected_in_scene();
    if (was_dragging && before && pressed && selected == pressed && builtin_type(pressed->type_id())) {
        auto command = std::make_shared<drawing::DrawingStateCommand>(pressed, std::move(*before), pressed->to_dict(),
                                                                      EDIT_DRAWING_GEOMETRY_LABEL);
        dispatcher_->execute(command, true);
    }
    if (panning) {
        flush_pending_pan();
        panning = false;
    }
    capture_selected_anchor();
    if (profiler_ != nullptr) {
        profiler_->finish_drag_profile("chart_release");
    }
}

// --- pan service ---------------------------------------------------------------------------------

void DrawingDragController::queue_pan_to(double x, double y) {
    count("pan_range_targets");
    if (!view_at_press || !pan_start_x || !pan_start_y) {
        return;
    }
    const double dx = x - *pan_start_x;
    const double dy = y - *pan_start_y;
    const PanRange& v = *view_at_press;
    pending_pan_range = PanRange{v.x0 - dx, v.x1 - dx, v.y0 - dy, v.y1 - dy};
    if (pan_flush_scheduled) {
        count("pan_range_targets_coalesced");
        return;
    }
    pan_flush_scheduled = true;
    if (pan_scheduler_) {
        pan_scheduler_(PAN_FRAME_MS, [this] { flush_pending_pan(); });
    } else {
        flush_pending_pan();
    }
}

void DrawingDragController::flush_pending_pan() noexcept {
    run_controller_guarded("chart pan", [this] {
        std::shared_ptr<DrawingControllerChart> target = chart_.lock();
        if (!pending_pan_range || !target) {
            pan_flush_scheduled = false;
            return;
        }
        const PanRange range = *pending_pan_range;
        pending_pan_range.reset();
        pan_flush_scheduled = false;
        measure("pan_set_range", [&] { target->set_view_range(range.x0, range.x1, range.y0, range.y1); });
        count("combined_range_updates");
        count("scene_view_range_updates");
        target->refresh_crosshair_from_last_mouse();
    }, [this] { pan_flush_scheduled = false; });
}

DrawingDragController& drag_controller() {
    static DrawingDragController controller;
    return controller;
}

}  // namespace tav::controllers
