// ovt_engine/renderers/DrawingRenderer.hpp
//
// The renderer of the drawing layer: paints the committed drawings of the
// frame's snapshot back to front, recognised by their type id, clipped to the
// plot and to the chart space's visibility boundaries, with halos for
// selected or hovered drawings and handles for selected, unlocked ones. It
// keeps nothing between frames.
#pragma once

#include <span>
#include <string>

#include "ovt_engine/renderers/Renderer.hpp"
#include "ovt_engine/scene/DrawingItems.hpp"

class QPainter;

namespace tav::ovt_engine {

class DrawingRenderer : public Renderer {
public:
    [[nodiscard]] std::string_view name() const override { return "Drawings"; }
    void render(const FrameContext& context) override;

    //! The ordered objects to paint.
    [[nodiscard]] virtual std::span<const ChartDrawingItemPtr> items(const FrameContext& context) const;
    //! Qt's pen style for a style name: "dash", "dot", "dash_dot" / "dashdot", else solid.
    [[nodiscard]] static int pen_style(std::string_view name) noexcept;
    //! A Fibonacci level's label text: the level label, two spaces, the price with five decimals.
    [[nodiscard]] static std::string fibonacci_label_text(const DrawingDerivedLevel& level);

private:
    void draw_item(const FrameContext& context, const ChartDrawingItem& item) const;
    void draw_line_node(const FrameContext& context, const ChartDrawingItem& item) const;
    void draw_fibonacci(const FrameContext& context, const ChartDrawingItem& item, bool extension) const;
    void draw_path(const FrameContext& context, const ChartDrawingItem& item) const;
    void draw_rectangle(const FrameContext& context, const ChartDrawingItem& item) const;
    void draw_horizontal_line(const FrameContext& context, const ChartDrawingItem& item) const;
    void draw_vertical_line(const FrameContext& context, const ChartDrawingItem& item) const;
};

}  // namespace tav::ovt_engine
