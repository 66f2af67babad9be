// ovt_engine/scheduling/repaint_regions.hpp
//
// The bounded repaint regions of the scheduler: the forming candle's column,
// the current-price line rows and the crosshair's strips and label boxes.
// Everything here is in widget pixels; rounding is to the nearest whole
// number with halves to even, as the layers round when they paint.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "ovt_engine/core/Camera.hpp"
#include "ovt_engine/core/Viewport.hpp"
#include "ovt_engine/scheduling/PaintSignatures.hpp"
#include "ovt_engine/scheduling/PixelRect.hpp"

namespace tav::ovt_engine {

//! The cached price extremes of the visible candles and the key the last
//! autoscale was computed for; kept by the frame preparation.
struct AutoscaleExtrema {
    std::int64_t start = 0;
    std::int64_t end = 0;
    double low = 0.0;
    double high = 0.0;
    friend bool operator==(const AutoscaleExtrema&, const AutoscaleExtrema&) = default;
};

struct AutoscaleKey {
    std::int64_t start = 0;
    std::int64_t end = 0;
    std::int64_t low = 0;   //!< padded low × 1e7, rounded
    std::int64_t high = 0;  //!< padded high × 1e7, rounded
    int plot_height = 0;
    friend bool operator==(const AutoscaleKey&, const AutoscaleKey&) = default;
};

//! Halves to even, as the default floating-point rounding mode does.
[[nodiscard]] std::int64_t round_half_even(double value) noexcept;

//! The key an autoscale of `extrema` would store for this camera and plot height.
[[nodiscard]] AutoscaleKey expected_autoscale_key(const AutoscaleExtrema& extrema, const Camera& camera,
                                                  int plot_height) noexcept;

//! True when a forming-candle frame keeps the price mapping on screen: a frame was
//! painted, the camera is unchanged, and either the price scale is manual or the
//! last autoscale still fits the cached extremes.
[[nodiscard]] bool forming_region_is_safe(const std::optional<CameraSignature>& last_painted,
                                          const CameraSignature& current, const Camera& camera,
                                          const std::optional<AutoscaleExtrema>& extrema,
                                          const std::optional<AutoscaleKey>& last_key, int plot_height) noexcept;

//! The last candle's column, from the plot top to one pixel past the plot bottom;
//! empty without candles. `last_candle_x` is that candle's screen x.
[[nodiscard]] PixelRect forming_candle_column(std::int64_t candle_count, double last_candle_x, double candle_spacing,
                                              const Viewport& viewport, const PixelRect& widget) noexcept;

//! The five-pixel band of one price line row across the plot.
[[nodiscard]] PixelRect price_line_band(int row, const Viewport& viewport, const PixelRect& widget) noexcept;

//! The crosshair's strips and label boxes for each visible one of the two signatures.
[[nodiscard]] std::vector<PixelRect> crosshair_region(const std::optional<CrosshairSignature>& last_painted,
                                                      const CrosshairSignature& current, const Viewport& viewport,
                                                      const PixelRect& widget);

}  // namespace tav::ovt_engine
