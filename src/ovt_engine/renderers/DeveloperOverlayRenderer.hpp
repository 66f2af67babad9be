// ovt_engine/renderers/DeveloperOverlayRenderer.hpp
//
// The developer overlay, the last layer of every frame: a text panel of the
// profiler's and the chart's figures in the top-left corner, drawn only while
// developer mode is on (otherwise the layer returns at once). The panel uses
// the overlay's own bitmap font, upper-casing every line; characters without
// a glyph show as "?". It keeps no state.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include <QSize>

#include "ovt_engine/renderers/Renderer.hpp"

class QPainter;

namespace tav::ovt_engine {

//! The panel's lines for this frame: the title, then per section switched on an empty
//! line, the heading and its value lines. Reads the profiler, the camera, the viewport,
//! the crosshair, the model, the settings and the caches of the frame.
[[nodiscard]] std::vector<std::string> developer_overlay_lines(const FrameContext& context);

//! Width min(520, max(360, viewport width - 24)); height min(viewport height - 24, 18 + 9 per line).
[[nodiscard]] QSize developer_panel_size(int viewport_width, int viewport_height, std::size_t line_count) noexcept;

//! Fills the panel at (10, 10) and draws the lines upper-cased in the bitmap font, line i
//! at (18, 20 + 9i), stopping before the first line below the panel height.
void paint_developer_panel(QPainter& painter, const std::vector<std::string>& lines, int viewport_width,
                           int viewport_height);

class DeveloperOverlayRenderer : public Renderer {
public:
    [[nodiscard]] std::string_view name() const override { return "overlay"; }
    void render(const FrameContext& context) override;
};

using OverlayRenderer = DeveloperOverlayRenderer;

}  // namespace tav::ovt_engine
