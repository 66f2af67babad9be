// ovt_engine/renderers/cache/CandleCache.cpp
#include "ovt_engine/renderers/cache/CandleCache.hpp"

#include <algorithm>
#include <cmath>

#include <QString>

namespace tav::ovt_engine {
namespace {

const ChartAppearance& or_default(const ChartAppearance* appearance) noexcept {
    static const ChartAppearance DEFAULT_APPEARANCE{};
    return appearance != nullptr ? *appearance : DEFAULT_APPEARANCE;
}

QColor parse_color(const std::string& text) { return QColor(QString::fromStdString(text)); }

template <class T>
std::size_t candle_cache_heap_bytes(const std::vector<T>& list) noexcept {
    return list.capacity() * sizeof(T);
}

}  // namespace

CandleAppearanceSignature CandleAppearanceSignature::of(const ChartAppearance* appearance) {
    const ChartAppearance& a = or_default(appearance);
    return CandleAppearanceSignature{
        {a.bull_body_color, a.bear_body_color, a.bull_wick_color, a.bear_wick_color, a.bull_border_color,
         a.bear_border_color},
        a.body_width_ratio,
        a.minimum_body_width};
}

bool CandleAppearanceSignature::matches(const ChartAppearance* appearance) const noexcept {
    const ChartAppearance& a = or_default(appearance);
    return colors[0] == a.bull_body_color && colors[1] == a.bear_body_color && colors[2] == a.bull_wick_color &&
           colors[3] == a.bear_wick_color && colors[4] == a.bull_border_color && colors[5] == a.bear_border_color &&
           body_width_ratio == a.body_width_ratio && minimum_body_width == a.minimum_body_width;
}

CandleWindow visible_candle_window(const Camera& camera, std::int64_t candle_count) noexcept {
    const auto start = std::max<std::int64_t>(0, static_cast<std::int64_t>(std::trunc(camera.visible_start)));
    const auto end = std::min<std::int64_t>(
        candle_count, std::max<std::int64_t>(start + 1, static_cast<std::int64_t>(std::trunc(camera.visible_end)) + 1));
    return {start, end};
}

double candle_body_width(double spacing, double body_width_ratio, double minimum_body_width) noexcept {
    const double available = spacing > 3.0 ? spacing - 1.0 : spacing;
    const double preferred = std::max(minimum_body_width, spacing * body_width_ratio);
    return std::max(1.0, std::min(available, preferred));
}

std::int64_t CandleCache::bucket_for_spacing(double spacing) noexcept {
    return static_cast<std::int64_t>(std::nearbyint(spacing * 4.0));
}

bool CandleCache::contains(std::int64_t visible_start_index, std::int64_t visible_end_index,
                           std::int64_t bucket_key, const Camera& camera, std::int64_t price_rev,
                           std::uint64_t data_rev, const Viewport* viewport,
                           const ChartAppearance* appearance) const noexcept {
    if (!valid || bucket_key != spacing_bucket || price_rev != price_revision || data_rev != data_revision) {
        return false;
    }
    if (!appearance_signature.matches(appearance)) {
        return false;
    }
    if (std::abs(camera.price_center - camera_price_center) > PRICE_CENTER_TOLERANCE ||
        std::abs(camera.price_scale - camera_price_scale) > PRICE_SCALE_TOLERANCE) {
        return false;
    }
    if (viewport != nullptr &&
        (viewport->plot_left() != viewport_plot_left || viewport->plot_top() != viewport_plot_top ||
         viewport->plot_height() != viewport_plot_height)) {
        return false;
    }
    return visible_start_index >= cache_start && visible_end_index <= cache_end;
}

void CandleCache::project(std::size_t slot, std::int64_t index, const Candle& candle, double anchor, double spacing,
                          double centre, double price_scale, double body_width, const Viewport& viewport) noexcept {
    const double scale = std::max(1e-06, price_scale);
    const double top_half = viewport.plot_top() + viewport.plot_height() / 2.0;
    const auto y = [&](double price) { return top_half - (price - centre) * scale; };

    const double x = viewport.plot_left() + (static_cast<double>(index) - anchor) * spacing;
    const double y_open = y(candle.open);
    const double y_close = y(candle.close);
    const bool bullish = candle.bullish();

    wick_geometry[slot] = QLineF(x, y(candle.high), x, y(candle.low));
    body_geometry[slot] =
        QRectF(x - body_width / 2.0, std::min(y_open, y_close), body_width, std::max(1.0, std::abs(y_close - y_open)));
    colors[slot] = bullish ? bull_body_ : bear_body_;
    wick_colors[slot] = bullish ? bull_wick_ : bear_wick_;
    border_colors[slot] = bullish ? bull_border_ : bear_border_;
    bullish_flags[slot] = bullish;
    x_positions[slot] = x;
    highs[slot] = candle.high;
    lows[slot] = candle.low;
}

template <class Candles>
void CandleCache::build_from(const Candles& candles, std::int64_t count, const Camera& camera,
                             const Viewport& viewport, std::int64_t price_rev, std::uint64_t data_rev,
                             const ChartAppearance* appearance) {
    const CandleWindow window = visible_candle_window(camera, count);
    const auto visible_count =
        std::max<std::int64_t>(1, static_cast<std::int64_t>(std::trunc(camera.visible_end - camera.visible_start)) + 1);
    const std::int64_t buffer = std::max(MIN_BUFFER_CANDLES, visible_count);

    visible_start = window.start;
    visible_end = window.end;
    cache_start = std::max<std::int64_t>(0, window.start - buffer);
    cache_end = std::min<std::int64_t>(count, window.end + buffer);
    camera_visible_start = camera.visible_start;
    camera_price_center = camera.price_center;
    camera_price_scale = camera.price_scale;
    viewport_plot_left = viewport.plot_left();
    viewport_plot_top = viewport.plot_top();
    viewport_plot_height = viewport.plot_height();
    spacing_bucket = bucket_for_spacing(camera.candle_spacing);
    price_revision = price_rev;
    data_revision = data_rev;
    if (!appearance_signature.matches(appearance)) {
        appearance_signature = CandleAppearanceSignature::of(appearance);
        bull_body_ = parse_color(appearance_signature.colors[0]);
        bear_body_ = parse_color(appearance_signature.colors[1]);
        bull_wick_ = parse_color(appearance_signature.colors[2]);
        bear_wick_ = parse_color(appearance_signature.colors[3]);
        bull_border_ = parse_color(appearance_signature.colors[4]);
        bear_border_ = parse_color(appearance_signature.colors[5]);
    }

    // The window can be empty (no candles, or a camera wholly past the data).
    const auto entries = static_cast<std::size_t>(std::max<std::int64_t>(0, cache_end - cache_start));
    wick_geometry.resize(entries);
    body_geometry.resize(entries);
    colors.resize(entries);
    wick_colors.resize(entries);
    border_colors.resize(entries);
    bullish_flags.resize(entries);
    x_positions.resize(entries);
    highs.resize(entries);
    lows.resize(entries);

    const double spacing = camera.candle_spacing;
    const double body_width = candle_body_width(spacing, appearance_signature.body_width_ratio,
                                                appearance_signature.minimum_body_width);
    for (std::size_t slot = 0; slot < entries; ++slot) {
        const std::int64_t index = cache_start + static_cast<std::int64_t>(slot);
        project(slot, index, candles[static_cast<std::size_t>(index)], camera_visible_start, spacing,
                camera.price_center, camera.price_scale, body_width, viewport);
    }
    rebuild();
}

void CandleCache::build(const CandleList& candles, const Camera& camera, const Viewport& viewport,
                        std::int64_t price_rev, std::uint64_t data_rev, const ChartAppearance* appearance) {
    build_from(candles, static_cast<std::int64_t>(candles.size()), camera, viewport, price_rev, data_rev, appearance);
}

void CandleCache::build(std::span<const Candle> candles, const Camera& camera, const Viewport& viewport,
                        std::int64_t price_rev, std::uint64_t data_rev, const ChartAppearance* appearance) {
    build_from(candles, static_cast<std::int64_t>(candles.size()), camera, viewport, price_rev, data_rev, appearance);
}

bool CandleCache::update_candle(std::int64_t index, const Candle& candle, const Camera& camera,
                                const Viewport& viewport, std::uint64_t data_rev, const ChartAppearance* appearance) {
    if (!valid) {
        return false;
    }
    if (index < cache_start || index >= cache_end) {
        data_revision = data_rev;
        return true;
    }
    if (!appearance_signature.matches(appearance)) {
        return false;
    }
    // The stored anchor keeps the patched candle in line with its neighbours; the price
    // mapping is the camera's current one, which `contains` holds within tolerance.
    const double spacing = camera.candle_spacing;
    project(static_cast<std::size_t>(index - cache_start), index, candle, camera_visible_start, spacing,
            camera.price_center, camera.price_scale,
            candle_body_width(spacing, appearance_signature.body_width_ratio, appearance_signature.minimum_body_width),
            viewport);
    data_revision = data_rev;
    ++incremental_update_count;
    return true;
}

std::size_t CandleCache::memory_bytes() const noexcept {
    return candle_cache_heap_bytes(wick_geometry) + candle_cache_heap_bytes(body_geometry) + candle_cache_heap_bytes(colors) + candle_cache_heap_bytes(wick_colors) +
           candle_cache_heap_bytes(border_colors) + (bullish_flags.capacity() + 7) / 8 + candle_cache_heap_bytes(x_positions) +
           candle_cache_heap_bytes(highs) + candle_cache_heap_bytes(lows);
}

}  // namespace tav::ovt_engine
