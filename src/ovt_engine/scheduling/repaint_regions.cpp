// ovt_engine/scheduling/repaint_regions.cpp
#include "ovt_engine/scheduling/repaint_regions.hpp"

#include <algorithm>
#include <cmath>

namespace tav::ovt_engine {

std::int64_t round_half_even(double value) noexcept {
    return static_cast<std::int64_t>(std::nearbyint(value));
}

AutoscaleKey expected_autoscale_key(const AutoscaleExtrema& extrema, const Camera& camera, int plot_height) noexcept {
    const double padding = std::max({(extrema.high - extrema.low) * camera.auto_scale_padding_ratio,
                                     std::abs(extrema.high) * camera.auto_scale_absolute_padding_ratio,
                                     camera.auto_scale_min_padding});
    return AutoscaleKey{extrema.start, extrema.end, round_half_even((extrema.low - padding) * 10000000.0),
                        round_half_even((extrema.high + padding) * 10000000.0), plot_height};
}

bool forming_region_is_safe(const std::optional<CameraSignature>& last_painted, const CameraSignature& current,
                            const Camera& camera, const std::optional<AutoscaleExtrema>& extrema,
                            const std::optional<AutoscaleKey>& last_key, int plot_height) noexcept {
    if (!last_painted || !(*last_painted == current)) {
        return false;
    }
    if (camera.price_mode != PriceCameraMode::AUTO_SCALE) {
        return true;
    }
    if (!extrema || !last_key) {
        return false;
    }
    return expected_autoscale_key(*extrema, camera, plot_height) == *last_key;
}

PixelRect forming_candle_column(std::int64_t candle_count, double last_candle_x, double candle_spacing,
                                const Viewport& viewport, const PixelRect& widget) noexcept {
    if (candle_count <= 0) {
        return PixelRect{};
    }
    const int half_width = static_cast<int>(std::max<std::int64_t>(4, round_half_even(candle_spacing * 0.75)));
    const int left = static_cast<int>(round_half_even(last_candle_x)) - half_width;
    return PixelRect{left, viewport.plot_top(), 2 * half_width + 1, viewport.plot_height() + 1}.intersected(widget);
}

PixelRect price_line_band(int row, const Viewport& viewport, const PixelRect& widget) noexcept {
    const int width = std::max(1, viewport.plot_right() - viewport.plot_left() + 1);
    return PixelRect{viewport.plot_left(), row - 2, width, 5}.intersected(widget);
}

std::vector<PixelRect> crosshair_region(const std::optional<CrosshairSignature>& last_painted,
                                        const CrosshairSignature& current, const Viewport& viewport,
                                        const PixelRect& widget) {
    std::vector<PixelRect> rects;
    const auto add = [&](const CrosshairSignature& signature) {
        if (!signature.visible) {
            return;
        }
        const auto x = static_cast<int>(std::clamp<std::int64_t>(round_half_even(signature.mouse_x),
                                                                 viewport.plot_left(), viewport.plot_right()));
        const auto y = static_cast<int>(std::clamp<std::int64_t>(round_half_even(signature.mouse_y),
                                                                 viewport.plot_top(), viewport.plot_bottom()));
        const int label_width =
            std::clamp(7 * static_cast<int>(signature.time_label.size()) + 12, 68, 132);
        const PixelRect pieces[] = {
            {x - 2, viewport.plot_top(), 5, viewport.plot_height() + 1},
            {viewport.plot_left(), y - 2, viewport.plot_width() + 72, 5},
            {viewport.plot_right() + 2, y - 12, 70, 24},
            {x - label_width / 2 - 2, viewport.workspace_bottom() + 2, label_width + 4, 24},
        };
        for (const auto& piece : pieces) {
            const PixelRect cut = piece.intersected(widget);
            if (!cut.empty()) {
                rects.push_back(cut);
            }
        }
    };
    if (last_painted) {
        add(*last_painted);
    }
    add(current);
    return rects;
}

}  // namespace tav::ovt_engine
