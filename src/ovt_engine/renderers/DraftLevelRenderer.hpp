// ovt_engine/renderers/DraftLevelRenderer.hpp
//
// Paints the DRAFT_LEVELS layer: the order draft being prepared, before it
// exists as an order. Each of its entry, stop-loss and take-profit levels is a
// line with a boxed label and a price tag in the right axis column (this layer
// comes after the axis, so the tags lie on top of it); with all three set, the
// risk and reward areas are shaded. A level whose price is not finite is skipped.
#pragma once

#include <string_view>

#include <QColor>
#include <QRectF>

#include "ovt_engine/renderers/Renderer.hpp"

namespace tav::ovt_engine {

class DraftLevelRenderer : public Renderer {
public:
    static constexpr int LEVEL_ALPHA = 185;
    static constexpr double OFF_PLOT_MARGIN = 16.0;

    [[nodiscard]] std::string_view name() const override { return "draft_levels"; }
    void render(const FrameContext& context) override;

    //! "solid", "dotted" or "dashed"; any other value is dashed.
    [[nodiscard]] static Qt::PenStyle line_style(std::string_view style) noexcept;
    //! The label box for a line at `y` whose widest text is `text_width` wide.
    [[nodiscard]] static QRectF label_box(double y, double text_width, const Viewport& viewport) noexcept;
    //! The price tag in the right axis column for a line at `y`.
    [[nodiscard]] static QRectF price_tag(double y, const Viewport& viewport) noexcept;

private:
    void _draw_areas(const FrameContext& context) const;
    void _draw_level(const FrameContext& context, double price, std::string_view label, const QColor& color) const;
};

}  // namespace tav::ovt_engine
