// ovt_engine/widgets/OVTChartWidget_frame.cpp
//
// Frame preparation: before a frame is painted the camera is clamped into the
// chart space, the price window is fitted to the visible candles when a fit
// is due, shifted when the newest revealed replay candle reaches a safety
// band, and the candle geometry is brought up to date. Also the upkeep of
// the cached autoscale extremes that every candle mutation runs.
//
// A fit is due only while `last_autoscale_key_` is absent. A forming candle
// that pushes the visible extremes clears it, and so does an appended candle
// while the prices are fitted automatically: the window refits as new candles
// arrive, so a running replay never leaves the pane. A price window the user
// zoomed or dragged stays as it is (the vertical follow only shifts it) until
// a double click on the price axis fits it again. A user's zoom or pan of
// the time axis clears the key too, since other candles are then in view.
#include <algorithm>
#include <cmath>

#include "ovt_engine/pipeline/RenderPipeline.hpp"
#include "ovt_engine/widgets/OVTChartWidget.hpp"
#include "ovt_engine/widgets/chart_diagnostics.hpp"

namespace tav::ovt_engine {
namespace {

std::int64_t frame_truncated(double value) noexcept { return static_cast<std::int64_t>(std::trunc(value)); }

bool history_layer_on() {
    return qEnvironmentVariable(OVT_EXPERIMENTAL_HISTORY_LAYER.data()) == QStringLiteral("1");
}

}  // namespace

void OVTChartWidget::prepare_frame() {
    ++frame_preparations_;
    trace_camera("_prepare_frame.enter");
    // 1. Clamp the camera into the chart space.
    if (model.candle_count() == 0) {
        viewport_controller->set_candle_count(0);
        viewport_controller->validate_camera();
    } else {
        const double start = camera.visible_start;
        const double end = camera.visible_end;
        viewport_controller->validate_camera();
        if (camera.visible_start != start || camera.visible_end != end) {
            candle_cache.invalidate();
            invalidate_time_axis_text();
        }
    }
    trace_camera("_clamp_camera.exit");
    const bool user_moving = camera.is_panning || camera.is_price_scaling;
    // 2. Fit the prices when a fit is due.
    if (camera.price_mode == PriceCameraMode::AUTO_SCALE && !last_autoscale_key_ && !user_moving) {
        timed_ui_event(*this, "AUTOSCALE_BOUNDS", [&] {
            timed_chart_event(*this, "VIEWPORT_AUTOSCALE", [&] {
                timed_next_segment("viewport_autoscale_ms", [&] { autoscale_visible_prices(); });
            });
        });
    }
    // 3. Keep the newest revealed candle out of the safety bands.
    if (!user_moving) {
        follow_latest_price_safety();
    }
    // 4. The candle geometry.
    ensure_candle_cache();
    trace_camera("_prepare_frame.exit");
}

void OVTChartWidget::autoscale_visible_prices() {
    const auto count = static_cast<std::int64_t>(model.candle_count());
    if (count == 0) {
        return;
    }
    const std::int64_t hs = playback_controller.visible_history_start();
    const std::int64_t he = playback_controller.visible_history_end();
    if (he < hs) {
        return;
    }
    const std::int64_t start = std::max(hs, frame_truncated(camera.visible_start));
    const std::int64_t end =
        std::min({count, he + 1, std::max(start + 1, frame_truncated(camera.visible_end) + 1)});
    double low = 0.0;
    double high = 0.0;
    if (autoscale_extrema_cache_ && autoscale_extrema_cache_->start == start && autoscale_extrema_cache_->end == end) {
        low = autoscale_extrema_cache_->low;
        high = autoscale_extrema_cache_->high;
    } else {
        if (end <= start) {
            return;  // the view lies outside the revealed candles: keep the price range
        }
        const CandleList& candles = model.candles();
        low = candles[static_cast<std::size_t>(start)].low;
        high = candles[static_cast<std::size_t>(start)].high;
        for (std::int64_t i = start + 1; i < end; ++i) {
            const Candle& candle = candles[static_cast<std::size_t>(i)];
            low = std::min(low, candle.low);
            high = std::max(high, candle.high);
        }
        autoscale_extrema_cache_ = AutoscaleExtrema{start, end, low, high};
        ++autoscale_scans_;
    }
    double padding = std::max({(high - low) * camera.auto_scale_padding_ratio,
                               std::abs(high) * camera.auto_scale_absolute_padding_ratio,
                               camera.auto_scale_min_padding});
    if (end - start <= 2) {
        padding = std::max(padding, (high - low) * 0.3);
    }
    const int plot_height = viewport_state.plot_height();
    const AutoscaleKey key{start, end, round_half_even((low - padding) * 1e7), round_half_even((high + padding) * 1e7),
                           plot_height};
    if (last_autoscale_key_ == key) {
        return;
    }
    const double centre = camera.price_center;
    const double scale = camera.price_scale;
    viewport_controller->set_price_range(low - padding, high + padding, plot_height);
    last_autoscale_key_ = key;
    if (std::abs(camera.price_center - centre) > 1e-7 || std::abs(camera.price_scale - scale) > 1e-4) {
        ++price_revision;
        invalidate_price_axis_text();
    }
    trace_camera("_autoscale_visible_prices.exit");
}

bool OVTChartWidget::follow_latest_price_safety() {
    const auto count = static_cast<std::int64_t>(model.candle_count());
    if (!playback_controller.replay_active || count == 0) {
        return false;
    }
    const std::int64_t hs = std::max<std::int64_t>(0, playback_controller.visible_history_start());
    const std::int64_t he =
        std::min({count - 1, playback_controller.visible_history_end(), frame_truncated(camera.visible_end)});
    const std::int64_t vs = std::max(hs, frame_truncated(camera.visible_start));
    if (he < vs) {
        return false;
    }
    const Candle& candle = model.candles()[static_cast<std::size_t>(he)];
    const std::array<double, 4> signature{static_cast<double>(he), candle.low, candle.high, candle.close};
    if (vertical_follow_signature_ == signature) {
        return false;
    }
    vertical_follow_signature_ = signature;
    if (!viewport_controller->follow_price_safety(candle.low, candle.high, viewport_state.plot_height())) {
        return false;
    }
    ++price_revision;
    invalidate_price_axis_text();
    candle_cache.invalidate();
    mark_dirty(DirtyFlag::VIEWPORT | DirtyFlag::CANDLES | DirtyFlag::AXIS);
    return true;
}

void OVTChartWidget::ensure_candle_cache() {
    const auto count = static_cast<std::int64_t>(model.candle_count());
    if (count == 0 || history_layer_on()) {
        return;
    }
    const CandleWindow window = visible_candle_window(camera, count);
    const std::int64_t bucket = CandleCache::bucket_for_spacing(camera.candle_spacing);
    if (camera.is_panning && candle_cache.valid) {
        profiler.record_cache_hit();
        return;
    }
    if (candle_cache.contains(window.start, window.end, bucket, camera, price_revision, model.ohlc_revision(),
                              &viewport_state, appearance.get())) {
        profiler.record_cache_hit();
        return;
    }
    profiler.record_cache_miss();
    candle_cache.build(model.candles(), camera, viewport_state, price_revision, model.ohlc_revision(),
                       appearance.get());
    profiler.record_cache_rebuild();
    trace_camera("_ensure_candle_cache.rebuilt");
}

void OVTChartWidget::update_autoscale_extrema_after_mutation(const std::optional<Candle>& previous,
                                                             const std::optional<Candle>& current, bool appended) {
    if (appended && camera.price_mode == PriceCameraMode::AUTO_SCALE) {
        last_autoscale_key_.reset();
    }
    if (appended || !autoscale_extrema_cache_ || !previous || !current) {
        autoscale_extrema_cache_.reset();
        return;
    }
    const AutoscaleExtrema cached = *autoscale_extrema_cache_;
    const auto last = static_cast<std::int64_t>(model.candle_count()) - 1;
    if (last < cached.start || last >= cached.end) {
        return;
    }
    const bool gave_up_low = previous->low <= cached.low && current->low > cached.low;
    const bool gave_up_high = previous->high >= cached.high && current->high < cached.high;
    if (gave_up_low || gave_up_high) {
        autoscale_extrema_cache_.reset();
        last_autoscale_key_.reset();
        return;
    }
    const AutoscaleExtrema next{cached.start, cached.end, std::min(cached.low, current->low),
                                std::max(cached.high, current->high)};
    autoscale_extrema_cache_ = next;
    if (next.low != cached.low || next.high != cached.high) {
        last_autoscale_key_.reset();
    }
}

void OVTChartWidget::autoscale_visible_prices_now() {
    viewport_state.width = std::max(1, width());
    viewport_state.height = std::max(1, height());
    camera.auto_scale = true;
    camera.price_mode = PriceCameraMode::AUTO_SCALE;
    // The window may have been moved by hand since the last fit of the same candles.
    last_autoscale_key_.reset();
    autoscale_visible_prices();
    candle_cache.invalidate();
    invalidate_price_axis_text();
    update();
}

}  // namespace tav::ovt_engine
