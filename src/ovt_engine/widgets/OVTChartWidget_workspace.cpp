// ovt_engine/widgets/OVTChartWidget_workspace.cpp
//
// The chart's view as something to keep: the replay viewport record that a
// timeframe switch captures and puts back, the per-timeframe memory of views
// the user shaped, and the chart's part of a saved simulation.
#include <algorithm>
#include <cmath>
#include <string>

#include <QPushButton>

#include "core/EnumText.hpp"
#include "core/Errors.hpp"
#include "core/IsoTime.hpp"
#include "ovt_engine/viewport/ReplayViewportRecord.hpp"
#include "ovt_engine/widgets/OVTChartWidget.hpp"

namespace tav::ovt_engine {
namespace {

//! The record's time text: naive UTC ISO, with six fraction digits only when not zero.
core::Json time_entry(const TimestampProjection& projection, double logical) {
    try {
        if (const auto time = projection.logical_to_timestamp(logical)) {
            return core::format_iso_naive(core::LocalTime{time->time_since_epoch()}, core::IsoPrecision::AUTO);
        }
    } catch (const core::ValueError&) {
        // A position beyond the calendar has no time; the record says so with null.
    }
    return nullptr;
}

bool flag_entry(const core::Json& record, const char* key) {
    const auto found = record.find(key);
    return found != record.end() && found->is_boolean() && found->get<bool>();
}

//! A pair of finite numbers, or nothing.
std::optional<std::pair<double, double>> saved_range(const core::Json& state, const char* key) {
    const auto found = state.find(key);
    if (found == state.end() || !found->is_array() || found->size() != 2) {
        return std::nullopt;
    }
    const core::Json& first = (*found)[0];
    const core::Json& second = (*found)[1];
    if (!first.is_number() || !second.is_number()) {
        return std::nullopt;
    }
    const double a = first.get<double>();
    const double b = second.get<double>();
    if (!std::isfinite(a) || !std::isfinite(b)) {
        return std::nullopt;
    }
    return std::pair{a, b};
}

}  // namespace

core::Json OVTChartWidget::capture_replay_viewport_state() {
    synchronize_timestamp_projection();
    const double start = camera.visible_start;
    const double end = camera.visible_end;
    const double cursor = static_cast<double>(std::max<std::int64_t>(0, playback_controller.current_index()));
    const double span = std::max(1.0, end - start);
    const ViewportPolicy policy = viewport_controller->policy();
    const bool manual_view = policy == ViewportPolicy::REPLAY_DETACHED;

    core::Json record = core::Json::object();
    record["version"] = REPLAY_VIEWPORT_STATE_VERSION;
    record["timeframe"] = model.timeframe();
    record["visible_start_timestamp"] = time_entry(timestamp_projection_, start);
    record["visible_end_timestamp"] = time_entry(timestamp_projection_, end);
    record["replay_cursor_timestamp"] = time_entry(timestamp_projection_, cursor);
    record["cursor_ratio"] = std::clamp((cursor - start) / span, 0.0, 1.0);
    record["cursor_visible"] = start <= cursor && cursor <= end;
    record["candle_spacing"] = camera.candle_spacing;
    record["zoom_level"] = camera.zoom_level;
    record["price_min"] = camera.price_min;
    record["price_max"] = camera.price_max;
    record["price_center"] = camera.price_center;
    record["price_scale"] = camera.price_scale;
    record["price_mode"] = std::string(core::enum_text(camera.price_mode));
    record["auto_scale"] = camera.auto_scale;
    record["policy"] = std::string(core::enum_text(policy));
    record["manual_view"] = manual_view;
    record["user_modified_horizontal_view"] = viewport_controller->horizontal_view_modified_by_user() || manual_view;
    record["chart_width"] = viewport_state.width;
    record["chart_height"] = viewport_state.height;
    return record;
}

void OVTChartWidget::remember_replay_viewport(std::string_view timeframe, const std::optional<core::Json>& state) {
    core::Json record = state && !state->is_null() && !state->empty() ? *state : capture_replay_viewport_state();
    if (!record.is_object()) {
        return;
    }
    if (flag_entry(record, "manual_view") || flag_entry(record, "user_modified_horizontal_view")) {
        replay_viewport_memory_[std::string(timeframe)] = std::move(record);
    }
}

std::optional<core::Json> OVTChartWidget::remembered_replay_viewport(std::string_view timeframe) const {
    const auto found = replay_viewport_memory_.find(std::string(timeframe));
    if (found == replay_viewport_memory_.end() || found->second.empty()) {
        return std::nullopt;
    }
    return found->second;
}

bool OVTChartWidget::restore_replay_viewport_state(const std::optional<core::Json>& state,
                                                   bool anchor_to_current_replay) {
    if (!state || !state->is_object() || state->empty() || model.candle_count() == 0) {
        return false;
    }
    const core::Json& record = *state;
    synchronize_timestamp_projection();

    // Everything is read and checked before the camera is touched: a record that cannot be
    // read leaves the view as it was and the caller falls back to its own.
    const auto fields = read_replay_viewport_fields(record);
    if (!fields) {
        return false;
    }
    const auto price_view = restored_price_view(*fields, camera);
    if (!price_view) {
        return false;
    }
    double start = 0.0;
    double end = 0.0;
    std::optional<double> captured_cursor;
    try {
        const auto start_time = replay_viewport_time(record, "visible_start_timestamp");
        const auto end_time = replay_viewport_time(record, "visible_end_timestamp");
        const auto is_empty_text = [](const storage::TimeValue& value) {
            const auto* text = std::get_if<std::string>(&value.storage());
            return text != nullptr && text->empty();
        };
        if (!start_time || !end_time || is_empty_text(*start_time) || is_empty_text(*end_time)) {
            return false;
        }
        start = timestamp_projection_.timestamp_to_logical(*start_time);
        end = timestamp_projection_.timestamp_to_logical(*end_time);
        if (const auto cursor_time = replay_viewport_time(record, "replay_cursor_timestamp")) {
            captured_cursor = timestamp_projection_.timestamp_to_logical(*cursor_time);
        }
    } catch (const core::ValueError&) {
        return false;
    } catch (const core::TypeError&) {
        return false;
    }
    if (!std::isfinite(start) || !std::isfinite(end) || (captured_cursor && !std::isfinite(*captured_cursor))) {
        return false;
    }

    const double current = static_cast<double>(std::max<std::int64_t>(0, playback_controller.current_index()));
    ReplayViewportWindowRequest request;
    request.start = start;
    request.end = end;
    request.plot_width = std::max(1, viewport_state.plot_width());
    request.captured_cursor = captured_cursor.value_or(current);
    request.captured_cursor_visible =
        fields->cursor_visible.value_or(start <= request.captured_cursor && request.captured_cursor <= end);
    request.current_cursor = current;
    request.cursor_ratio = fields->cursor_ratio.value_or(TIMEFRAME_RESTORE_DEFAULT_CURSOR_RATIO);
    request.manual_view = fields->manual_view.value_or(false);
    request.anchor_to_current_replay = anchor_to_current_replay;
    const ReplayViewportWindow window = restored_replay_viewport_window(request);

    chart_space.ensure_past_space(window.visible_start);
    chart_space.ensure_future_space(window.visible_end);

    camera.visible_start = window.visible_start;
    camera.visible_end = window.visible_end;
    camera.candle_spacing = window.candle_spacing;
    camera.zoom_level = price_view->zoom_level;
    camera.price_min = price_view->price_min;
    camera.price_max = price_view->price_max;
    camera.price_center = price_view->price_center;
    camera.price_scale = price_view->price_scale;
    camera.price_mode = fields->price_mode;
    camera.auto_scale = fields->auto_scale.value_or(fields->price_mode == PriceCameraMode::AUTO_SCALE);
    viewport_controller->restore_policy(fields->policy);
    viewport_controller->set_horizontal_view_modified_by_user(
        fields->user_modified_horizontal_view.value_or(fields->manual_view.value_or(false)));
    camera.pixel_offset_x = 0.0;
    ++camera.revision;

    viewport_controller->validate_camera();
    sync_chart_space_from_camera();
    remap_visible_crosshair_after_view_change();
    invalidate_view_after_camera_change();
    ++price_revision;
    invalidate_price_axis_text();
    sync_replay_follow_control();
    mark_dirty(DirtyFlag::VIEWPORT | DirtyFlag::CANDLES | DirtyFlag::AXIS);
    update();
    return true;
}

void OVTChartWidget::apply_pending_workspace_view() {
    if (!pending_workspace_view_ || !isVisible()) {
        return;
    }
    sync_viewport_geometry();
    if (!restore_replay_viewport_state(pending_workspace_view_, false)) {
        pending_workspace_view_.reset();
        return;
    }
    // Shown at the size it was saved at, the view is where it was. Until then (a window
    // manager still sizing a maximised window, a screen that holds a smaller one) each new
    // size puts it back again, up to the trader's first touch or the replay's next step.
    const auto saved_size = [&](const char* key) {
        const auto found = pending_workspace_view_->find(key);
        return found != pending_workspace_view_->end() && found->is_number_integer() ? found->get<int>() : -1;
    };
    if (saved_size("chart_width") == viewport_state.width && saved_size("chart_height") == viewport_state.height) {
        pending_workspace_view_.reset();
    }
}

core::Json OVTChartWidget::replay_viewport_diagnostics() const {
    const double start = camera.visible_start;
    const double end = camera.visible_end;
    const double span = std::max(1.0, end - start);
    const std::int64_t cursor = playback_controller.current_index();
    const auto c = static_cast<double>(cursor);
    core::Json out = core::Json::object();
    out["cursor_index"] = cursor;
    out["visible_start"] = start;
    out["visible_end"] = end;
    out["visible_span"] = span;
    out["cursor_visible"] = start <= c && c <= end;
    out["cursor_ratio"] = (c - start) / span;
    out["future_space_ratio"] = std::max(0.0, end - c) / span;
    out["follow_state"] = std::string(core::enum_text(viewport_controller->policy()));
    out["return_to_replay_visible"] = return_to_replay_button != nullptr && !return_to_replay_button->isHidden();
    return out;
}

core::Json OVTChartWidget::save_workspace() {
    core::Json memory = core::Json::object();
    for (const auto& [timeframe, record] : replay_viewport_memory_) {
        memory[timeframe] = record;
    }
    core::Json state = core::Json::object();
    state["chart_visible_x_range"] = core::Json::array({camera.visible_start, camera.visible_end});
    state["chart_visible_y_range"] = core::Json::array({camera.price_min, camera.price_max});
    state["replay_viewport_state"] = capture_replay_viewport_state();
    state["replay_viewport_memory"] = std::move(memory);
    state["chart_appearance"] = appearance_state();
    return state;
}

void OVTChartWidget::restore_workspace(const core::Json& state) {
    if (!state.is_object()) {
        return;
    }
    if (const auto found = state.find("chart_appearance"); found != state.end()) {
        restore_appearance_state(*found);  // a missing or invalid entry changes nothing
    }
    if (const auto found = state.find("replay_viewport_memory"); found != state.end() && found->is_object()) {
        std::map<std::string, core::Json> memory;
        for (const auto& [timeframe, record] : found->items()) {
            if (record.is_object()) {
                memory.emplace(timeframe, record);
            }
        }
        replay_viewport_memory_ = std::move(memory);
    }
    std::optional<core::Json> record;
    if (const auto found = state.find("replay_viewport_state"); found != state.end()) {
        record = *found;
    }
    if (restore_replay_viewport_state(record, false)) {
        // Before its window is shown the chart has a size of its own that is not the one
        // the view was saved at: the span and the price window would come back cut to it,
        // and resizing afterwards keeps the top price, not the saved prices.
        if (!isVisible()) {
            pending_workspace_view_ = std::move(record);
        }
        return;
    }
    if (const auto x_range = saved_range(state, "chart_visible_x_range")) {
        setXRange(x_range->first, x_range->second);
    }
    if (const auto y_range = saved_range(state, "chart_visible_y_range")) {
        setYRange(y_range->first, y_range->second);
    }
}

}  // namespace tav::ovt_engine
