// ovt_engine/widgets/render_state_trace.cpp
#include "ovt_engine/widgets/render_state_trace.hpp"

#include <cmath>
#include <fstream>

#include "core/IsoTime.hpp"
#include "ovt_engine/core/Camera.hpp"
#include "ovt_engine/core/ChartModel.hpp"
#include "ovt_engine/core/ChartSpace.hpp"
#include "ovt_engine/renderers/cache/CandleCache.hpp"
#include "ovt_engine/viewport/RenderRange.hpp"
#include "storage/ApplicationLayout.hpp"

namespace tav::ovt_engine {
namespace {

std::optional<std::filesystem::path>& path_override() {
    static std::optional<std::filesystem::path> path;
    return path;
}

//! Python's text of a number JSON cannot hold.
std::string non_finite_text(double value) {
    if (std::isnan(value)) {
        return "nan";
    }
    return value > 0 ? "inf" : "-inf";
}

//! The value with every non-finite number replaced by its text.
core::Json json_safe(const core::Json& value) {
    if (value.is_number_float()) {
        const double number = value.get<double>();
        return std::isfinite(number) ? value : core::Json(non_finite_text(number));
    }
    if (value.is_object()) {
        core::Json out = core::Json::object();
        for (const auto& [key, member] : value.items()) {
            out[key] = json_safe(member);
        }
        return out;
    }
    if (value.is_array()) {
        core::Json out = core::Json::array();
        for (const auto& element : value) {
            out.push_back(json_safe(element));
        }
        return out;
    }
    return value;
}

core::Json candle_time(const ChartModel& model, bool last) {
    if (model.candle_count() == 0) {
        return nullptr;
    }
    const Candle& candle = model.candles()[last ? model.candle_count() - 1 : 0];
    return core::format_iso_utc(candle.timestamp, core::IsoPrecision::AUTO);
}

}  // namespace

std::filesystem::path render_state_trace_path() {
    if (path_override()) {
        return *path_override();
    }
    return storage::ApplicationLayout::of_running_program().project_root / "artifacts" / "replay_init_state.jsonl";
}

void set_render_state_trace_path(std::optional<std::filesystem::path> path) { path_override() = std::move(path); }

core::Json replay_render_debug_state(std::string_view label, const FrameContext& context,
                                     std::int64_t visible_history_end) {
    const ChartModel& model = *context.model;
    const Camera& camera = *context.camera;
    const RenderRange& range = *context.render_range;
    core::Json state = core::Json::object();
    state["label"] = std::string(label);
    state["source"] = "ovt_paint";
    state["timeframe"] = model.timeframe();
    state["model_candle_count"] = model.candle_count();
    state["first_candle_timestamp"] = candle_time(model, false);
    state["last_candle_timestamp"] = candle_time(model, true);
    state["viewport_left_index"] = camera.visible_start;
    state["viewport_right_index"] = camera.visible_end;
    state["playback_current_index"] = context.current_playback_index;
    state["visible_history_end"] = visible_history_end;
    state["first_visible_candle_index"] = range.first_visible_index;
    state["last_visible_candle_index"] = range.last_visible_index;
    state["render_start"] = range.render_start;
    state["render_end"] = range.render_end;
    state["rendered_candle_count"] = range.rendered_candle_count();
    state["render_history_start"] = range.history_start;
    state["render_history_end"] = range.history_end;
    if (const CandleCache* cache = context.candle_cache) {
        state["candle_cache_valid"] = cache->valid;
        state["cached_visible_range"] = core::Json::array({cache->visible_start, cache->visible_end});
        state["cached_render_range"] = core::Json::array({cache->cache_start, cache->cache_end});
        state["renderer_candle_count"] = cache->x_positions.size();
    } else {
        state["candle_cache_valid"] = false;
        state["cached_visible_range"] = nullptr;
        state["cached_render_range"] = nullptr;
        state["renderer_candle_count"] = 0;
    }
    if (const ChartSpace* space = context.chart_space) {
        state["chart_space_bounds"] = core::Json::array({space->logical_start, space->logical_end});
    } else {
        state["chart_space_bounds"] = nullptr;
    }
    return state;
}

std::string render_state_line(const core::Json& state) {
    core::JsonStyle style = core::JsonStyle::python_default();
    style.sort_keys = true;
    style.ensure_ascii = false;
    style.allow_nan = false;
    return std::string(RENDER_STATE_TRACE_PREFIX) + core::dump_json(json_safe(state), style);
}

void write_replay_render_debug_state(std::string_view label, const FrameContext& context,
                                     std::int64_t visible_history_end) noexcept {
    try {
        const std::string line = render_state_line(replay_render_debug_state(label, context, visible_history_end));
        const std::filesystem::path path = render_state_trace_path();
        std::error_code ignored;
        if (path.has_parent_path()) {
            std::filesystem::create_directories(path.parent_path(), ignored);
        }
        std::ofstream out(path, std::ios::binary | std::ios::app);
        out << line << '\n';
    } catch (...) {
        // A diagnostic line never costs a frame; this one is dropped.
    }
}

}  // namespace tav::ovt_engine
