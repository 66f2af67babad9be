// ovt_engine/renderers/GridRenderer.hpp
//
// The grid layer: a fixed-pitch grid over the plot, under the candles. It is
// laid out in screen pixels from the plot's top-left corner, not at price or
// time values, so its lines do not follow the axis labels; vertical lines
// every max(48, trunc(spacing × 8)) pixels, horizontal ones every 64. The
// lines live in the frame's grid cache, rebuilt only when the spacing bucket
// or the plot rectangle changes; a drag reuses them shifted by the camera's
// pixel offsets. The cache is kept also while the grid is switched off.
//
// The vertical lines and the horizontal ones, which the raster engine blends
// pixel run by pixel run, are kept as two raster copies over transparency and
// composited in that order while neither the lines, the drag offsets, the
// colour nor the device change, so every pixel is the one the lines drawn in
// turn give. The copies are used only where that holds (see RasterCopy.hpp).
//
// GUI thread only.
#pragma once

#include <array>
#include <cstdint>

#include "ovt_engine/renderers/RasterCopy.hpp"
#include "ovt_engine/renderers/Renderer.hpp"

namespace tav::ovt_engine {

class GridRenderer : public Renderer {
public:
    static constexpr double MIN_COLUMN_STEP = 48.0;
    static constexpr double ROW_STEP = 64.0;

    [[nodiscard]] std::string_view name() const override { return "grid"; }
    void rebuild_cache(const FrameContext& context) override;
    void render(const FrameContext& context) override;

    //! The column pitch in pixels for a candle spacing.
    [[nodiscard]] static double column_step(double candle_spacing) noexcept;
    //! Lays the lines out into `cache` for this plot (vertical ones first).
    static void lay_out(GeometryCache& cache, double candle_spacing, const Viewport& viewport);

    //! Whether the last frame composited the copy of the vertical lines.
    [[nodiscard]] bool last_frame_composited() const noexcept { return last_frame_composited_; }

private:
    LineCopy columns_;
    LineCopy rows_;
    bool last_frame_composited_ = false;
};

}  // namespace tav::ovt_engine
