// ovt_engine/renderers/CrosshairRenderer.hpp
//
// The crosshair layer: the mouse crosshair across the plot with its price box
// on the price scale and, when the widget found a time for the bar under the
// mouse, its time box on the time scale. The lines follow the mouse exactly
// (no snapping to candles) and stay inside the plot. Keeps no state.
//
// GUI thread only.
#pragma once

#include <QPen>

#include "ovt_engine/renderers/Renderer.hpp"

namespace tav::ovt_engine {

class CrosshairRenderer : public Renderer {
public:
    [[nodiscard]] std::string_view name() const override { return "crosshair"; }
    void render(const FrameContext& context) override;

    //! "solid" and "dotted" as named; "dashed" and any other value dashed.
    [[nodiscard]] static Qt::PenStyle pen_style(std::string_view style) noexcept;
    //! The time box width for a label of `characters` characters: 68 to 132 pixels.
    [[nodiscard]] static double time_box_width(qsizetype characters) noexcept;
};

}  // namespace tav::ovt_engine
