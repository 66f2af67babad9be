// ovt_engine/viewport/ViewportController.cpp
#include "ovt_engine/viewport/ViewportController.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <string>

#include "core/EnumText.hpp"
#include "storage/ApplicationLayout.hpp"

namespace tav::ovt_engine {
namespace {

constexpr double RANGE_TOLERANCE = 1e-6;
constexpr double PRICE_TOLERANCE = 1e-7;
constexpr double SCALE_TOLERANCE = 0.0001;
constexpr double MIN_SPACING_DIVISOR = 0.0001;
constexpr double MIN_PRICE_SCALE = 1e-6;
constexpr double MAX_PRICE_SCALE = 1e6;
constexpr double MIN_ZOOM_LEVEL = 0.1;
constexpr double MAX_ZOOM_LEVEL = 20.0;
constexpr double MIN_ZOOM_SPACING = 2.0;
constexpr double MAX_ZOOM_SPACING = 80.0;
constexpr double WHEEL_NOTCH = 120.0;
constexpr double ZOOM_STEP = 1.12;
constexpr double PRICE_ZOOM_STEP = 1.1;
constexpr double PRICE_DRAG_STEP = 1.01;
constexpr double DEFAULT_CANDLE_SPACING = 8.0;
constexpr double MIN_DEFAULT_VISIBLE_COUNT = 120.0;
constexpr double RENDER_SLACK_PIXELS = 20.0;

// Truncates toward zero into the index range; far-off views must not turn a cast into
// undefined behaviour, and a NaN position counts as index 0.
std::int64_t truncate_index(double value) noexcept {
    constexpr double LIMIT = 4.0e18;
    if (!(value == value)) {
        return 0;
    }
    return static_cast<std::int64_t>(std::clamp(value, -LIMIT, LIMIT));
}

bool trace_switch_on() {
    const std::optional<std::string> value = storage::process_environment()(std::string(OVT_TRACE_VIEWPORT_POLICY));
    return value.has_value() && *value == "1";
}

}  // namespace

ViewportController::ViewportController(Camera& camera, ChartSpace& chart_space, std::int64_t candle_count,
                                       ViewportPolicy policy)
    : camera_(&camera),
      policy_(policy),
      candle_count_(std::max<std::int64_t>(0, candle_count)),
      chart_space_(&chart_space),
      policy_trace_(trace_switch_on() ? &std::cout : nullptr) {
    camera_->viewport_policy = policy_;
    const bool untouched =
        chart_space_->market_end <= 1.0 && chart_space_->logical_end <= 1.0 && chart_space_->future_margin <= 0.0;
    if (candle_count_ > 0 && untouched) {
        chart_space_->set_market_bounds(static_cast<long long>(candle_count_));
    }
}

ViewportController::ViewportController(Camera& camera, std::int64_t candle_count, ViewportPolicy policy)
    : camera_(&camera),
      policy_(policy),
      candle_count_(std::max<std::int64_t>(0, candle_count)),
      own_chart_space_(std::make_unique<ChartSpace>()),
      chart_space_(own_chart_space_.get()),
      policy_trace_(trace_switch_on() ? &std::cout : nullptr) {
    camera_->viewport_policy = policy_;
    if (candle_count_ > 0) {
        chart_space_->set_market_bounds(static_cast<long long>(candle_count_));
    }
}

ViewportController::~ViewportController() = default;

// --- policy ---------------------------------------------------------------------------

void ViewportController::set_policy(ViewportPolicy policy, std::string_view reason) {
    const ViewportPolicy old_policy = policy_;
    policy_ = policy;
    camera_->viewport_policy = policy;
    // Alias names share one value, so re-entering a policy under another name is no change.
    if (policy_trace_ != nullptr && old_policy != policy) {
        write_policy_trace(old_policy, reason);
    }
}

void ViewportController::restore_policy(ViewportPolicy policy) noexcept {
    policy_ = policy;
    camera_->viewport_policy = policy;
}

void ViewportController::write_policy_trace(ViewportPolicy old_policy, std::string_view reason) const {
    *policy_trace_ << fmt::format(
                          "[OVT_VIEWPORT_POLICY] {} -> {} reason={} cursor_policy={} camera={:.4f}-{:.4f} "
                          "pixel_offset_x={:.4f} zoom={:.4f}\n",
                          core::enum_text(old_policy), core::enum_text(policy_),
                          reason.empty() ? std::string_view("unspecified") : reason,
                          core::enum_text(camera_->viewport_policy), camera_->visible_start, camera_->visible_end,
                          camera_->pixel_offset_x, camera_->zoom_level)
                   << std::flush;
}

void ViewportController::set_candle_count(std::int64_t count) noexcept {
    candle_count_ = std::max<std::int64_t>(0, count);
}

// --- quantities -----------------------------------------------------------------------

double ViewportController::chart_span() const noexcept { return std::max(0.0, chart_end() - chart_start()); }

double ViewportController::current_span() const noexcept {
    const double span = chart_span();
    if (span <= 0.0) {
        return 1.0;
    }
    return std::max(1.0, std::min(camera_->visible_end - camera_->visible_start, span));
}

double ViewportController::clamped_cursor(std::int64_t playback_index) const noexcept {
    if (candle_count_ <= 0) {
        return 0.0;
    }
    return static_cast<double>(std::clamp<std::int64_t>(playback_index, 0, candle_count_ - 1));
}

double ViewportController::default_visible_count(const Viewport& viewport) const noexcept {
    const double span = chart_span();
    if (span <= 0.0) {
        return 1.0;
    }
    const double by_width = static_cast<double>(viewport.plot_width() / 8);
    return std::trunc(std::min(std::max(MIN_DEFAULT_VISIBLE_COUNT, by_width), span));
}

void ViewportController::reserve_space(double start, double end) noexcept {
    chart_space_->ensure_past_space(start);
    chart_space_->ensure_future_space(end);
}

// --- framing --------------------------------------------------------------------------

void ViewportController::set_dataset(std::int64_t candle_count, const Viewport& viewport) {
    candle_count_ = std::max<std::int64_t>(0, candle_count);
    chart_space_->set_market_bounds(static_cast<long long>(candle_count_));

    const double count = default_visible_count(viewport);
    camera_->visible_end = chart_end();
    camera_->visible_start = std::max(chart_start(), chart_end() - count);

    camera_->pixel_offset_x = 0.0;
    camera_->pixel_offset_y = 0.0;
    camera_->candle_spacing = DEFAULT_CANDLE_SPACING;
    camera_->zoom_level = 1.0;
    set_price_mode(PriceCameraMode::AUTO_SCALE);
    camera_->is_panning = false;
    camera_->is_price_scaling = false;
    camera_->last_movement_owner = CameraMovementOwner::INITIALIZATION;

    horizontal_view_modified_by_user_ = false;
    set_policy(ViewportPolicy::BROWSING, "dataset loaded");
    validate_camera();
}

CameraRange ViewportController::validate_camera() {
    Camera& cam = *camera_;
    if (chart_span() <= 0.0) {
        cam.visible_start = chart_start();
        cam.visible_end = chart_start() + 1.0;
        cam.pixel_offset_x = 0.0;
        cam.pixel_offset_y = 0.0;
        return {cam.visible_start, cam.visible_end};
    }
    const double span = current_span();
    const double max_start = std::max(chart_start(), chart_end() - span);
    const double new_start = std::min(std::max(chart_start(), cam.visible_start), max_start);
    const double new_end = std::min(chart_end(), new_start + span);
    if (std::abs(new_start - cam.visible_start) > RANGE_TOLERANCE ||
        std::abs(new_end - cam.visible_end) > RANGE_TOLERANCE) {
        cam.visible_start = new_start;
        cam.visible_end = new_end;
        ++cam.revision;
    }
    if (!cam.is_panning) {
        cam.pixel_offset_x = 0.0;
        cam.pixel_offset_y = 0.0;
    }
    return {cam.visible_start, cam.visible_end};
}

std::optional<double> ViewportController::sparse_span(double span, const Viewport* viewport) const noexcept {
    if (candle_count_ <= 0) {
        return std::nullopt;
    }
    double minimum = SPARSE_REPLAY_VIEWPORT_MIN_SPAN;
    if (viewport != nullptr) {
        minimum = std::max(minimum, static_cast<double>(viewport->plot_width()) / SPARSE_REPLAY_VIEWPORT_MAX_SPACING);
    }
    const auto count = static_cast<double>(candle_count_);
    if (span >= minimum && count >= SPARSE_REPLAY_VIEWPORT_THRESHOLD_RATIO * span) {
        return std::nullopt;
    }
    const double padding = std::clamp(count * SPARSE_REPLAY_VIEWPORT_PADDING_RATIO, SPARSE_REPLAY_VIEWPORT_MIN_PADDING,
                                      SPARSE_REPLAY_VIEWPORT_MAX_PADDING);
    return std::max(minimum, count + 2.0 * padding);
}

void ViewportController::apply_sparse_framing(double span, std::optional<double> cursor,
                                              const Viewport* viewport) noexcept {
    const double available = std::max<double>(1.0, static_cast<double>(candle_count_));
    span = std::max(1.0, span);
    // Without a cursor the whole dataset is centred; with one the cursor takes the replay anchor.
    const double start =
        cursor.has_value() ? *cursor - span * anchor_ratio(REPLAY_ANCHOR_RATIO) : -std::max(0.0, (span - available) / 2.0);
    const double end = start + span;
    reserve_space(start, end);
    camera_->visible_start = start;
    camera_->visible_end = end;
    camera_->pixel_offset_x = 0.0;
    if (viewport != nullptr) {
        camera_->candle_spacing = std::min(
            SPARSE_REPLAY_VIEWPORT_MAX_SPACING,
            std::max(MIN_SPACING_DIVISOR, static_cast<double>(viewport->plot_width()) / span));
    }
    ++camera_->revision;
}

void ViewportController::initialize_replay_camera(std::int64_t playback_index, const Viewport* viewport,
                                                  bool center_cursor) {
    if (chart_span() <= 0.0) {
        return;
    }
    camera_->last_movement_owner = CameraMovementOwner::INITIALIZATION;
    set_policy(ViewportPolicy::REPLAY_FOLLOWING, "replay camera initialized");

    const double span = current_span();
    const double cursor = clamped_cursor(playback_index);
    if (const std::optional<double> sparse = sparse_span(span, viewport)) {
        apply_sparse_framing(*sparse, center_cursor ? std::optional<double>(cursor) : std::nullopt, viewport);
        validate_camera();
        return;
    }
    const double distance = span * (center_cursor ? anchor_ratio(REPLAY_ANCHOR_RATIO) : 0.5);
    if (center_cursor) {
        reserve_space(cursor - distance, cursor - distance + span);
    }
    const double max_start = std::max(chart_start(), chart_end() - span);
    camera_->visible_start = std::clamp(cursor - distance, chart_start(), max_start);
    camera_->visible_end = std::min(chart_end(), camera_->visible_start + span);
    camera_->pixel_offset_x = 0.0;
    ++camera_->revision;
    validate_camera();
}

// --- replay following -----------------------------------------------------------------

void ViewportController::set_covered_right_share(double share) noexcept {
    covered_right_share_ = std::isfinite(share) ? std::clamp(share, 0.0, 0.5) : 0.0;
}

double ViewportController::follow_right_ratio() const noexcept {
    // Room for the newest candle's body and wick between it and what covers the chart.
    constexpr double CLEARANCE = 0.03;
    return covered_right_share_ > 0.0
               ? std::min(REPLAY_CONTINUOUS_FOLLOW_RIGHT_RATIO, 1.0 - covered_right_share_ - CLEARANCE)
               : REPLAY_CONTINUOUS_FOLLOW_RIGHT_RATIO;
}

double ViewportController::anchor_ratio(double usual) const noexcept {
    return std::min(usual, follow_right_ratio());
}

bool ViewportController::follow_replay_cursor(std::int64_t playback_index) {
    if (policy_ != ViewportPolicy::REPLAY_FOLLOWING || chart_span() <= 0.0) {
        return false;
    }
    Camera& cam = *camera_;
    const double cursor = clamped_cursor(playback_index);
    const double span = std::max(1.0, cam.visible_end - cam.visible_start);
    const double share = (cursor - cam.visible_start) / span;
    const double right_ratio = follow_right_ratio();
    const double min_ratio = std::min(REPLAY_CONTINUOUS_FOLLOW_MIN_RATIO,
                                      right_ratio - (REPLAY_CONTINUOUS_FOLLOW_RIGHT_RATIO - REPLAY_CONTINUOUS_FOLLOW_MIN_RATIO));
    if (share >= min_ratio && share <= right_ratio) {
        return false;
    }
    const double target = share > right_ratio ? right_ratio : min_ratio;
    const double start = cursor - span * target;
    const double end = start + span;
    reserve_space(start, end);
    cam.visible_start = start;
    cam.visible_end = end;
    cam.pixel_offset_x = 0.0;
    cam.last_movement_owner = CameraMovementOwner::REPLAY_SAFETY_FOLLOW;
    ++cam.revision;
    return true;
}

bool ViewportController::advance_replay_follow(std::int64_t playback_index) {
    if (policy_ == ViewportPolicy::REPLAY_DETACHED) {
        validate_camera();
        return false;
    }
    set_policy(ViewportPolicy::REPLAY_FOLLOWING, "replay advanced");
    const bool moved = follow_right_safety(playback_index);
    validate_camera();
    return moved;
}

bool ViewportController::advance_progressive_replay_cursor(std::int64_t previous_index, std::int64_t current_index) {
    if (policy_ == ViewportPolicy::REPLAY_DETACHED || previous_index == current_index) {
        return false;
    }
    set_policy(ViewportPolicy::REPLAY_FOLLOWING, "progressive replay cursor advanced");
    const bool moved = follow_replay_cursor(current_index);
    validate_camera();
    return moved;
}

void ViewportController::advance_replay_detached(std::int64_t /*playback_index*/) { validate_camera(); }

bool ViewportController::return_to_replay(std::int64_t playback_index) {
    if (chart_span() <= 0.0) {
        return false;
    }
    Camera& cam = *camera_;
    const double span = std::max(1.0, cam.visible_end - cam.visible_start);
    const double start = clamped_cursor(playback_index) - span * anchor_ratio(REPLAY_RESTORE_PREFERRED_RATIO);
    const double end = start + span;
    reserve_space(start, end);
    const bool moved = std::abs(start - cam.visible_start) > RANGE_TOLERANCE ||
                       std::abs(end - cam.visible_end) > RANGE_TOLERANCE ||
                       policy_ != ViewportPolicy::REPLAY_FOLLOWING;
    cam.visible_start = start;
    cam.visible_end = end;
    cam.pixel_offset_x = 0.0;
    cam.last_movement_owner = CameraMovementOwner::EXPLICIT_RESET;
    set_policy(ViewportPolicy::REPLAY_FOLLOWING, "return to replay");
    if (moved) {
        ++cam.revision;
    }
    validate_camera();
    return moved;
}

void ViewportController::snap_to_end() {
    set_policy(ViewportPolicy::SNAP_TO_END, "snap to dataset end");
    const double span = current_span();
    camera_->visible_end = chart_end();
    camera_->visible_start = std::max(chart_start(), chart_end() - span);
    camera_->pixel_offset_x = 0.0;
    camera_->last_movement_owner = CameraMovementOwner::EXPLICIT_RESET;
    validate_camera();
}

// --- render range ---------------------------------------------------------------------

RenderRange ViewportController::build_render_range(std::int64_t playback_index, const Viewport& viewport,
                                                   std::int64_t history_start,
                                                   std::optional<std::int64_t> history_end) {
    validate_camera();
    if (candle_count_ <= 0) {
        return {};
    }
    const std::int64_t last_index = candle_count_ - 1;
    const std::int64_t cursor = std::clamp<std::int64_t>(playback_index, 0, last_index);
    const std::int64_t first_history = std::clamp<std::int64_t>(history_start, 0, last_index);
    const std::int64_t last_history =
        std::clamp<std::int64_t>(history_end.value_or(cursor), first_history, last_index);

    const Camera& cam = *camera_;
    const double spacing = std::max(MIN_SPACING_DIVISOR, cam.candle_spacing);
    const double left_edge = -cam.pixel_offset_x - RENDER_SLACK_PIXELS;
    const double right_edge = static_cast<double>(viewport.plot_width()) - cam.pixel_offset_x + RENDER_SLACK_PIXELS;
    const std::int64_t first_visible = std::max<std::int64_t>(0, truncate_index(left_edge / spacing + cam.visible_start));
    const std::int64_t last_visible =
        std::min<std::int64_t>(last_index, truncate_index(right_edge / spacing + cam.visible_start) + 1);

    const std::int64_t render_start = std::max(first_visible, first_history);
    std::int64_t render_end = std::min(last_visible + 1, last_history + 1);
    if (render_end <= render_start) {
        render_end = render_start;
    }
    return {first_visible, last_visible, render_start, render_end, cursor, first_history, last_history};
}

// --- operations without a caller in the application -----------------------------------

void ViewportController::resize(const Viewport& /*viewport*/, std::int64_t playback_index) {
    validate_camera();
    apply_policy(playback_index);
}

void ViewportController::apply_policy(std::int64_t playback_index) {
    if (policy_ == ViewportPolicy::REPLAY_FOLLOWING) {
        follow_replay_cursor(playback_index);
    } else if (policy_ == ViewportPolicy::SNAP_TO_END && camera_->visible_end < chart_end() - RANGE_TOLERANCE) {
        const double span = current_span();
        camera_->visible_start = std::max(chart_start(), chart_end() - span);
        camera_->visible_end = chart_end();
        camera_->pixel_offset_x = 0.0;
        ++camera_->revision;
    }
    validate_camera();
}

void ViewportController::follow_playback(std::int64_t playback_index) {
    set_policy(ViewportPolicy::REPLAY_FOLLOWING, "explicit follow request");
    Camera& cam = *camera_;
    const double span = current_span();
    const double cursor = clamped_cursor(playback_index);
    const double distance = span * (1.0 - cam.follow_right_margin);
    const double max_start = std::max(chart_start(), chart_end() - span);
    const double desired_start = std::clamp(cursor - distance, chart_start(), max_start);
    const bool outside = cursor < cam.visible_start || cursor > cam.visible_end;
    if (cursor - cam.visible_start > distance || outside) {
        const double end = std::min(chart_end(), desired_start + span);
        if (std::abs(desired_start - cam.visible_start) > RANGE_TOLERANCE ||
            std::abs(end - cam.visible_end) > RANGE_TOLERANCE) {
            cam.visible_start = desired_start;
            cam.visible_end = end;
            cam.pixel_offset_x = 0.0;
            cam.last_movement_owner = CameraMovementOwner::REPLAY_SAFETY_FOLLOW;
            ++cam.revision;
        }
    }
    validate_camera();
}

void ViewportController::initialize_replay(std::int64_t /*playback_index*/) {
    set_policy(ViewportPolicy::REPLAY_INITIALIZED, "replay initialized without camera placement");
    validate_camera();
}

// --- user moves -----------------------------------------------------------------------

void ViewportController::set_price_mode(PriceCameraMode mode) noexcept {
    camera_->price_mode = mode;
    camera_->auto_scale = mode == PriceCameraMode::AUTO_SCALE;
}

void ViewportController::set_price_window(double center, double plot_height) noexcept {
    const double half = plot_height / (2.0 * camera_->price_scale);
    camera_->price_center = center;
    camera_->price_min = center - half;
    camera_->price_max = center + half;
}

void ViewportController::begin_pan(double x, double y) noexcept {
    camera_->is_panning = true;
    pan_start_x_ = x;
    pan_start_y_ = y;
    pan_start_offset_x_ = camera_->pixel_offset_x;
    pan_start_offset_y_ = camera_->pixel_offset_y;
}

void ViewportController::update_pan(double x, double y) noexcept {
    if (!camera_->is_panning) {
        return;
    }
    camera_->pixel_offset_x = pan_start_offset_x_ + (x - pan_start_x_);
    camera_->pixel_offset_y = pan_start_offset_y_ + (y - pan_start_y_);
}

void ViewportController::end_pan(std::optional<std::int64_t> playback_index) {
    Camera& cam = *camera_;
    if (!cam.is_panning) {
        return;
    }
    const double bars = cam.pixel_offset_x / std::max(MIN_SPACING_DIVISOR, cam.candle_spacing);
    const double prices = cam.pixel_offset_y / std::max(MIN_SPACING_DIVISOR, cam.price_scale);
    const bool horizontal = std::abs(cam.pixel_offset_x) > RANGE_TOLERANCE;
    const bool vertical = std::abs(cam.pixel_offset_y) > RANGE_TOLERANCE;

    // The content follows the pointer: dragging right reveals earlier candles, dragging down
    // raises the visible prices.
    cam.visible_start -= bars;
    cam.visible_end -= bars;
    cam.price_center += prices;
    cam.price_min += prices;
    cam.price_max += prices;

    if (horizontal) {
        horizontal_view_modified_by_user_ = true;
        chart_space_->ensure_future_space(cam.visible_end);
        cam.last_movement_owner = CameraMovementOwner::USER_HORIZONTAL_PAN;
        const bool cursor_in_view = playback_index.has_value() &&
                                    static_cast<double>(*playback_index) >= cam.visible_start &&
                                    static_cast<double>(*playback_index) <= cam.visible_end;
        if (!cursor_in_view) {
            set_policy(ViewportPolicy::REPLAY_DETACHED, "horizontal user pan moved replay cursor outside viewport");
        }
    } else if (vertical) {
        cam.last_movement_owner = CameraMovementOwner::USER_VERTICAL_PAN;
    }
    if (vertical) {
        set_price_mode(PriceCameraMode::MANUAL_SCALE);
    }
    cam.pixel_offset_x = 0.0;
    cam.pixel_offset_y = 0.0;
    cam.is_panning = false;
    ++cam.revision;
    validate_camera();
}

void ViewportController::zoom_at(double anchor_x, double viewport_width, double wheel_delta,
                                 std::int64_t playback_index) {
    if (!(viewport_width > 0.0) || !std::isfinite(anchor_x) || !std::isfinite(wheel_delta)) {
        return;
    }
    Camera& cam = *camera_;
    const double anchor = anchor_x - cam.pixel_offset_x;
    const double index_under_anchor = cam.visible_start + anchor / std::max(MIN_SPACING_DIVISOR, cam.candle_spacing);
    const double factor = std::pow(ZOOM_STEP, wheel_delta / WHEEL_NOTCH);
    // Clamped separately: either may stop at its bound while the other still changes.
    cam.zoom_level = std::clamp(cam.zoom_level * factor, MIN_ZOOM_LEVEL, MAX_ZOOM_LEVEL);
    cam.candle_spacing = std::clamp(cam.candle_spacing * factor, MIN_ZOOM_SPACING, MAX_ZOOM_SPACING);

    cam.visible_start = index_under_anchor - anchor / cam.candle_spacing;
    cam.visible_end = cam.visible_start + std::max(1.0, viewport_width / cam.candle_spacing);
    reserve_space(cam.visible_start, cam.visible_end);
    cam.last_movement_owner = CameraMovementOwner::USER_HORIZONTAL_ZOOM;
    horizontal_view_modified_by_user_ = true;
    ++cam.revision;

    if (policy_ == ViewportPolicy::REPLAY_FOLLOWING) {
        follow_replay_cursor(playback_index);
    }
    validate_camera();
}

void ViewportController::scale_price_at(double anchor_y, double plot_height, double steps) noexcept {
    if (!(plot_height > 0.0) || !std::isfinite(anchor_y) || !std::isfinite(steps)) {
        return;
    }
    Camera& cam = *camera_;
    const double from_middle = plot_height / 2.0 - anchor_y;
    const double price_under_anchor = cam.price_center + from_middle / std::max(MIN_PRICE_SCALE, cam.price_scale);
    cam.price_scale = std::clamp(cam.price_scale * std::pow(PRICE_ZOOM_STEP, steps), MIN_PRICE_SCALE, MAX_PRICE_SCALE);
    set_price_window(price_under_anchor - from_middle / cam.price_scale, plot_height);
    cam.last_movement_owner = CameraMovementOwner::USER_VERTICAL_SCALE;
    set_price_mode(PriceCameraMode::MANUAL_SCALE);
    ++cam.revision;
}

void ViewportController::begin_price_axis_drag(double y) noexcept {
    camera_->is_price_scaling = true;
    price_scale_start_y_ = y;
    price_scale_start_ = std::max(MIN_PRICE_SCALE, camera_->price_scale);
    price_scale_center_ = camera_->price_center;
}

void ViewportController::update_price_axis_drag(double y, double plot_height) noexcept {
    Camera& cam = *camera_;
    if (!cam.is_price_scaling || !(plot_height > 0.0)) {
        return;
    }
    const double movement = y - price_scale_start_y_;
    cam.price_scale =
        std::clamp(price_scale_start_ * std::pow(PRICE_DRAG_STEP, -movement), MIN_PRICE_SCALE, MAX_PRICE_SCALE);
    set_price_window(price_scale_center_, plot_height);
    cam.last_movement_owner = CameraMovementOwner::USER_VERTICAL_SCALE;
    set_price_mode(PriceCameraMode::MANUAL_SCALE);
    ++cam.revision;
}

void ViewportController::end_price_axis_drag() noexcept { camera_->is_price_scaling = false; }

// --- price window ---------------------------------------------------------------------

void ViewportController::set_price_range(double low, double high, double plot_height) noexcept {
    // A non-finite bound would poison every later mapping; the window stays as it is.
    if (!std::isfinite(low) || !std::isfinite(high) || !std::isfinite(plot_height)) {
        return;
    }
    if (low > high) {
        std::swap(low, high);
    }
    if (high <= low) {
        const double padding = std::max(std::abs(high) * 0.001, 0.0001);
        low -= padding;
        high += padding;
    }
    const double span = std::max(MIN_PRICE_SCALE, high - low);
    const double center = (low + high) / 2.0;
    const double scale = std::max(MIN_PRICE_SCALE, plot_height / span);
    Camera& cam = *camera_;
    const bool changed = std::abs(low - cam.price_min) > PRICE_TOLERANCE ||
                         std::abs(high - cam.price_max) > PRICE_TOLERANCE ||
                         std::abs(center - cam.price_center) > PRICE_TOLERANCE ||
                         std::abs(scale - cam.price_scale) > SCALE_TOLERANCE;
    if (!changed) {
        return;
    }
    cam.price_min = low;
    cam.price_max = high;
    cam.price_center = center;
    cam.price_scale = scale;
    cam.last_movement_owner = CameraMovementOwner::INITIALIZATION;
    ++cam.revision;
}

bool ViewportController::follow_price_safety(double low, double high, double plot_height) noexcept {
    if (!std::isfinite(low) || !std::isfinite(high)) {
        return false;
    }
    if (low > high) {
        std::swap(low, high);
    }
    Camera& cam = *camera_;
    const double window_min = cam.price_min;
    const double window_max = cam.price_max;
    const double span = std::max(MIN_PRICE_SCALE, window_max - window_min);
    const double share = std::clamp(cam.vertical_safety_margin, 0.01, 0.45);
    const double above = high - (window_max - span * share);
    const double below = low - (window_min + span * share);
    if (above <= 0.0 && below >= 0.0) {
        return false;
    }
    double wanted = below;
    if (above > 0.0 && below < 0.0) {
        wanted = (low + high) / 2.0 - (window_min + window_max) / 2.0;
    } else if (above > 0.0) {
        wanted = above;
    }
    double shift = wanted * std::clamp(cam.vertical_follow_smoothing, 0.01, 1.0);
    // A candle outside the window is brought in at once; for one taller than the whole window
    // the low wins, being applied last.
    if (high > window_max) {
        shift = std::max(shift, high - window_max + span * 0.001);
    }
    if (low < window_min) {
        shift = std::min(shift, low - window_min - span * 0.001);
    }
    if (std::abs(shift) <= span * 1e-7) {
        return false;
    }
    cam.price_min += shift;
    cam.price_max += shift;
    cam.price_center += shift;
    const double pixels = std::isfinite(plot_height) ? std::max(std::trunc(plot_height), 1.0) : 1.0;
    cam.price_scale = std::max(MIN_PRICE_SCALE, pixels / span);
    cam.last_movement_owner = CameraMovementOwner::REPLAY_SAFETY_FOLLOW;
    ++cam.revision;
    return true;
}

}  // namespace tav::ovt_engine
