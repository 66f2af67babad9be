// ovt_engine/widgets/OVTChartWidget_data.cpp
//
// How candle data enters the chart: whole-series loads and replacements, the
// dataset reset every one of them ends in, the candle operations with the
// upkeep after each mutation (camera scroll, autoscale extremes, the one
// patched candle of the geometry cache), the replay chart-space upkeep and
// the small setters.
//
// The replay operations never request a frame: the replay engine calls them
// inside a publication batch and publishes once, so many source events
// between two frames cost one frame preparation.
#include <algorithm>
#include <cmath>
#include <exception>

#include <QTimer>

#include "core/Errors.hpp"
#include "core/Log.hpp"
#include "ovt_engine/adapters/MarketDataAdapter.hpp"
#include "ovt_engine/core/synthetic_data.hpp"
#include "ovt_engine/widgets/OVTChartWidget.hpp"
#include "storage/replay_timezone.hpp"

namespace tav::ovt_engine {
namespace {

//! What the candle geometry and labels depend on: everything but the volume.
bool same_visual_key(const Candle& a, const Candle& b) noexcept {
    return a.index == b.index && a.timestamp == b.timestamp && a.prices() == b.prices();
}

}  // namespace

// --- whole series -----------------------------------------------------------------------------

void OVTChartWidget::load_synthetic_candles(std::int64_t count) {
    const std::vector<Candle> candles = generate_synthetic_ohlc(count);
    model.set_candles(std::span<const Candle>(candles), std::string(ChartModel::DEFAULT_SYMBOL),
                      std::string(ChartModel::DEFAULT_TIMEFRAME), std::string(ChartModel::DEFAULT_SOURCE));
    reset_for_dataset();
}

void OVTChartWidget::load_market_snapshot(const MarketDataSnapshot& snapshot) {
    model.set_candles(std::span<const Candle>(snapshot.candles), snapshot.symbol, snapshot.timeframe,
                      snapshot.source);
    indicator_data_.reset();
    reset_for_dataset();
}

void OVTChartWidget::load_dataset(const core::CandleSeries& dataframe, std::string symbol, std::string timeframe,
                                  std::string source, std::string dataset_type) {
    load_market_snapshot(MarketDataAdapter::from_dataframe(dataframe, std::move(symbol), std::move(timeframe),
                                                           std::move(source), std::move(dataset_type)));
}

namespace {

std::string or_current(const std::optional<std::string>& given, const std::string& current) {
    return given && !given->empty() ? *given : current;
}

}  // namespace

void OVTChartWidget::replace_replay_candles(std::span<const Candle> candles, std::int64_t current_bar,
                                            std::optional<std::string> symbol, std::optional<std::string> timeframe,
                                            std::optional<std::string> source) {
    replace_replay_candles(CandleList(candles), current_bar, std::move(symbol), std::move(timeframe),
                           std::move(source));
}

void OVTChartWidget::replace_replay_candles(CandleList candles, std::int64_t /*current_bar*/,
                                            std::optional<std::string> symbol, std::optional<std::string> timeframe,
                                            std::optional<std::string> source) {
    model.set_candles(std::move(candles), or_current(symbol, model.symbol()),
                      or_current(timeframe, model.timeframe()), or_current(source, model.source()));
    indicator_data_.reset();
    replay_append_scroll_pending = false;
    reset_for_dataset();
}

void OVTChartWidget::replace_replay_candles(std::span<const RawCandle> candles, std::int64_t /*current_bar*/,
                                            std::optional<std::string> symbol, std::optional<std::string> timeframe,
                                            std::optional<std::string> source) {
    // The model builds the whole canonical list before it assigns anything.
    model.set_candles(candles, or_current(symbol, model.symbol()), or_current(timeframe, model.timeframe()),
                      or_current(source, model.source()));
    indicator_data_.reset();
    replay_append_scroll_pending = false;
    reset_for_dataset();
}

void OVTChartWidget::clear_candles() {
    model.clear();
    indicator_data_.reset();
    sync_indicator_pane_layout();
    invalidate_indicator_pane_geometry();
    last_autoscale_key_.reset();
    reset_for_dataset();
}

bool OVTChartWidget::load_default_market_data(std::string_view symbol, std::string_view timeframe) {
    try {
        load_market_snapshot(MarketDataAdapter::load_default(symbol, timeframe));
        return true;
    } catch (const std::exception& error) {
        core::get_logger("ovt.chart.data")
            ->info("Default market data unavailable, showing synthetic candles: {}", error.what());
    }
    load_synthetic_candles(1000);
    return false;
}

void OVTChartWidget::reset_for_dataset() {
    const auto count = static_cast<std::int64_t>(model.candle_count());
    viewport_state.width = std::max(1, width());
    viewport_state.height = std::max(1, height());
    sync_indicator_pane_layout();
    dataset_size = count;
    last_autoscale_key_.reset();
    autoscale_extrema_cache_.reset();
    vertical_follow_signature_.reset();
    chart_space.reset_logical_space();
    viewport_controller->set_dataset(count, viewport_state);
    drawing_required_start_ = 0.0;
    drawing_content_end_ = std::max(1.0, static_cast<double>(count));
    sync_chart_space_from_camera();
    candle_cache.invalidate();
    invalidate_text_caches();

    playback_timer->stop();
    playback_controller.set_dataset(count, TimestampSequence(model.candles()));
    replay_active_ = false;
    update();
}

// --- candle operations ------------------------------------------------------------------------

void OVTChartWidget::append_candle(const Candle& candle) {
    const auto previous = model.latest_candle();
    model.append_candle(candle);
    after_candle_model_mutation(true, true, previous);
}

void OVTChartWidget::append_candle(const RawCandle& candle) {
    const auto previous = model.latest_candle();
    model.append_candle(candle);
    after_candle_model_mutation(true, true, previous);
}

void OVTChartWidget::append_replay_candle(const Candle& candle) {
    const auto previous = model.latest_candle();
    model.append_candle(candle);
    scheduler_.count_replay_model_mutation();
    after_candle_model_mutation(true, false, previous);
}

void OVTChartWidget::append_replay_candle(const RawCandle& candle) {
    const auto previous = model.latest_candle();
    model.append_candle(candle);
    scheduler_.count_replay_model_mutation();
    after_candle_model_mutation(true, false, previous);
}

template <class C>
void OVTChartWidget::update_latest(const C& candle, bool replay) {
    const auto previous = model.latest_candle();
    const bool changed = model.update_latest_candle(candle);
    if (replay) {
        scheduler_.count_replay_model_mutation();
    }
    if (!changed) {
        mark_dirty(DirtyFlag::FORMING_CANDLE | DirtyFlag::CANDLES);
        if (!replay) {
            update();
        }
        return;
    }
    after_candle_model_mutation(false, !replay, previous);
}

void OVTChartWidget::update_latest_candle(const Candle& candle) { update_latest(candle, false); }
void OVTChartWidget::update_latest_candle(const RawCandle& candle) { update_latest(candle, false); }
void OVTChartWidget::update_latest_replay_candle(const Candle& candle) { update_latest(candle, true); }
void OVTChartWidget::update_latest_replay_candle(const RawCandle& candle) { update_latest(candle, true); }

void OVTChartWidget::after_candle_model_mutation(bool appended, bool publish, const std::optional<Candle>& previous) {
    if (appended) {
        dataset_size = static_cast<std::int64_t>(model.candle_count());
        viewport_controller->set_candle_count(dataset_size);
        chart_space.set_market_bounds(static_cast<long long>(dataset_size));
        replay_chart_space_signature_.reset();
        if (playback_controller.replay_active) {
            ensure_replay_chart_space(dataset_size - 1);
        }
        playback_controller.candle_count = dataset_size;
        playback_controller.replay_end = std::max<std::int64_t>(0, dataset_size - 1);
        scroll_replay_camera_for_appended_candle();
    }
    const std::optional<Candle> latest = model.latest_candle();
    if (!appended && previous && latest && same_visual_key(*previous, *latest)) {
        return;
    }
    update_autoscale_extrema_after_mutation(previous, latest, appended);
    if (appended) {
        candle_cache.invalidate();
    } else if (latest && (!previous || previous->prices() != latest->prices())) {
        if (!candle_cache.update_candle(static_cast<std::int64_t>(model.candle_count()) - 1, *latest, camera,
                                        viewport_state, model.ohlc_revision(), appearance.get())) {
            candle_cache.invalidate();
        }
    }
    if (appended) {
        mark_dirty(DirtyFlag::COMPLETED_CANDLE | DirtyFlag::CANDLES | DirtyFlag::AXIS);
    } else {
        mark_dirty(DirtyFlag::FORMING_CANDLE | DirtyFlag::CANDLES);
    }
    if (publish) {
        update();
    }
}

void OVTChartWidget::scroll_replay_camera_for_appended_candle() {
    if (!playback_controller.replay_active) {
        replay_append_scroll_pending = false;
        return;
    }
    ensure_replay_chart_space(dataset_size - 1);
    const bool moved = viewport_controller->follow_replay_cursor(dataset_size - 1);
    if (moved) {
        sync_chart_space_from_camera();
        candle_cache.invalidate();
        invalidate_time_axis_text();
    }
    replay_append_scroll_pending = moved;
}

// --- chart space ------------------------------------------------------------------------------

void OVTChartWidget::ensure_replay_chart_space(std::optional<std::int64_t> cursor) {
    if (dataset_size <= 0) {
        return;
    }
    viewport_state.width = std::max(1, width());
    viewport_state.height = std::max(1, height());
    const double span = std::max({1.0, camera.visible_end - camera.visible_start,
                                  viewport_state.plot_width() / std::max(0.0001, camera.candle_spacing)});
    const std::int64_t c = std::clamp<std::int64_t>(cursor.value_or(dataset_size - 1), 0, dataset_size - 1);
    const ChartSpace& shared = viewport_controller->chart_space();
    const auto signature = [&] {
        return std::array<double, 12>{static_cast<double>(dataset_size),
                                      static_cast<double>(c),
                                      static_cast<double>(viewport_state.width),
                                      static_cast<double>(viewport_state.height),
                                      camera.candle_spacing,
                                      camera.visible_start,
                                      camera.visible_end,
                                      camera.right_safety_margin_candles,
                                      chart_space.logical_start,
                                      chart_space.logical_end,
                                      shared.logical_start,
                                      shared.logical_end};
    };
    if (replay_chart_space_signature_ == signature()) {
        return;
    }
    const double required_start = std::min(chart_space.logical_start, camera.visible_start);
    const double margin = std::max(0.5, camera.right_safety_margin_candles);
    const double required_end = std::max({static_cast<double>(dataset_size), camera.visible_start + span,
                                          static_cast<double>(c) + 1.0 + margin});
    chart_space.ensure_past_space(required_start);
    chart_space.ensure_future_space(required_end);
    replay_chart_space_signature_ = signature();
}

void OVTChartWidget::sync_chart_space_from_camera() {
    chart_space.set_visible_chart_range(camera.visible_start, camera.visible_end);
    maintain_future_editing_region();
}

// --- setters ----------------------------------------------------------------------------------

void OVTChartWidget::set_price_symbol(std::string_view symbol) {
    if (!symbol.empty()) {
        model.set_symbol(std::string(symbol));
    }
}

void OVTChartWidget::set_price_precision(double precision) {
    if (!std::isfinite(precision)) {
        throw core::ValueError("Price precision must be a finite number.");
    }
    const int digits = static_cast<int>(std::clamp(std::trunc(precision), 0.0, 12.0));
    if (digits == model.price_precision()) {
        return;
    }
    model.set_price_precision(digits);
    invalidate_price_axis_text();
    mark_dirty(DirtyFlag::AXIS | DirtyFlag::CROSSHAIR);
}

void OVTChartWidget::set_replay_timezone(std::string_view name) {
    std::string resolved(storage::replay_zone(name).name());
    if (resolved == settings.replay_timezone) {
        return;
    }
    settings.replay_timezone = std::move(resolved);
    invalidate_time_axis_text();
    mark_dirty(DirtyFlag::AXIS | DirtyFlag::CROSSHAIR);
    update();
}

// The axis keys catch most changes; these catch the ones the keys cannot see.
void OVTChartWidget::invalidate_price_axis_text() noexcept { text_cache.invalidate_price_axis(); }
void OVTChartWidget::invalidate_time_axis_text() noexcept { text_cache.invalidate_time_axis(); }
void OVTChartWidget::invalidate_text_caches() noexcept { text_cache.invalidate(); }

}  // namespace tav::ovt_engine
