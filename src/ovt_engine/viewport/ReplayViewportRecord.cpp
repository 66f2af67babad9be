// ovt_engine/viewport/ReplayViewportRecord.cpp
#include "ovt_engine/viewport/ReplayViewportRecord.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/EnumText.hpp"
#include "core/Errors.hpp"

namespace tav::ovt_engine {
namespace {

//! Absent for a missing key or null; false when present with the wrong kind or not finite.
bool read_number(const core::Json& record, const char* key, std::optional<double>& out) {
    const auto found = record.find(key);
    if (found == record.end() || found->is_null()) {
        return true;
    }
    if (!found->is_number()) {
        return false;
    }
    const double value = found->get<double>();
    if (!std::isfinite(value)) {
        return false;
    }
    out = value;
    return true;
}

bool read_flag(const core::Json& record, const char* key, std::optional<bool>& out) {
    const auto found = record.find(key);
    if (found == record.end() || found->is_null()) {
        return true;
    }
    if (!found->is_boolean()) {
        return false;
    }
    out = found->get<bool>();
    return true;
}

template <class E>
E read_choice(const core::Json& record, const char* key, E fallback) {
    const auto found = record.find(key);
    if (found == record.end() || !found->is_string()) {
        return fallback;
    }
    return core::try_parse_enum<E>(found->get_ref<const std::string&>()).value_or(fallback);
}

}  // namespace

std::optional<ReplayViewportRecordFields> read_replay_viewport_fields(const core::Json& record) {
    if (!record.is_object()) {
        return std::nullopt;
    }
    ReplayViewportRecordFields fields;
    const bool readable = read_number(record, "cursor_ratio", fields.cursor_ratio) &&
                          read_flag(record, "cursor_visible", fields.cursor_visible) &&
                          read_number(record, "zoom_level", fields.zoom_level) &&
                          read_number(record, "price_min", fields.price_min) &&
                          read_number(record, "price_max", fields.price_max) &&
                          read_number(record, "price_center", fields.price_center) &&
                          read_number(record, "price_scale", fields.price_scale) &&
                          read_flag(record, "auto_scale", fields.auto_scale) &&
                          read_flag(record, "manual_view", fields.manual_view) &&
                          read_flag(record, "user_modified_horizontal_view", fields.user_modified_horizontal_view);
    if (!readable) {
        return std::nullopt;
    }
    fields.price_mode = read_choice(record, "price_mode", PriceCameraMode::AUTO_SCALE);
    fields.policy = read_choice(record, "policy", ViewportPolicy::REPLAY_FOLLOWING);
    return fields;
}

std::optional<storage::TimeValue> replay_viewport_time(const core::Json& record, const char* key) {
    const auto found = record.find(key);
    if (found == record.end() || found->is_null()) {
        return std::nullopt;
    }
    if (found->is_string()) {
        return storage::TimeValue(found->get<std::string>());
    }
    if (found->is_number_integer()) {
        return storage::TimeValue(found->get<std::int64_t>());
    }
    if (found->is_number_float() && std::isfinite(found->get<double>())) {
        return storage::TimeValue(found->get<double>());
    }
    throw core::ValueError(std::string("Unreadable replay viewport time: ") + key);
}

std::optional<RestoredPriceView> restored_price_view(const ReplayViewportRecordFields& fields,
                                                     const Camera& camera) noexcept {
    const RestoredPriceView view{fields.zoom_level.value_or(camera.zoom_level),
                                 fields.price_min.value_or(camera.price_min),
                                 fields.price_max.value_or(camera.price_max),
                                 fields.price_center.value_or(camera.price_center),
                                 fields.price_scale.value_or(camera.price_scale)};
    const bool finite = std::isfinite(view.zoom_level) && std::isfinite(view.price_min) &&
                        std::isfinite(view.price_max) && std::isfinite(view.price_center) &&
                        std::isfinite(view.price_scale);
    if (!finite || view.zoom_level <= 0.0 || view.price_scale <= 0.0 || view.price_max <= view.price_min) {
        return std::nullopt;
    }
    return view;
}

ReplayViewportWindow restored_replay_viewport_window(const ReplayViewportWindowRequest& request) noexcept {
    const double plot_width = std::max(1.0, request.plot_width);
    const double min_span = std::max(REPLAY_VIEWPORT_MIN_RESTORED_SPAN, plot_width / SPARSE_REPLAY_VIEWPORT_MAX_SPACING);
    const double max_span = std::max(min_span, plot_width / REPLAY_VIEWPORT_MAX_SPAN_DIVISOR);
    const double span = std::clamp(std::max(1.0, request.end - request.start), min_span, max_span);

    double ratio = std::clamp(request.cursor_ratio, 0.0, 1.0);
    const bool preserve_detached =
        !request.anchor_to_current_replay && request.manual_view && !request.captured_cursor_visible;
    double cursor = request.captured_cursor;
    if (request.anchor_to_current_replay) {
        ratio = request.captured_cursor_visible
                    ? std::clamp(ratio, REPLAY_RESTORE_MIN_RATIO, REPLAY_RESTORE_MAX_RATIO)
                    : REPLAY_RESTORE_PREFERRED_RATIO;
        cursor = request.current_cursor;
    }
    ReplayViewportWindow window;
    window.visible_start =
        preserve_detached ? (request.start + request.end) / 2.0 - span / 2.0 : cursor - span * ratio;
    window.visible_end = window.visible_start + span;
    window.candle_spacing = std::clamp(plot_width / span, REPLAY_VIEWPORT_MIN_SPACING, SPARSE_REPLAY_VIEWPORT_MAX_SPACING);
    window.detached_window_preserved = preserve_detached;
    return window;
}

}  // namespace tav::ovt_engine
