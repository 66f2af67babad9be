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
#include <vector>

#include <QFont>
#include <QRectF>
#include <QString>

#include "ovt_engine/renderers/Renderer.hpp"
#include "ovt_engine/scene/DrawingItems.hpp"

class QPainter;
class QFontMetricsF;
class QColor;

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
    //! One label or text box of a drawing, placed in screen space.
    struct LabelBox {
        QString text;
        QRectF rect;
    };
    using RiskRewardTextBox = LabelBox;
    //! The font of the Fibonacci labels and the risk/reward text boxes.
    [[nodiscard]] static QFont drawing_label_font();
    //! The label boxes of the visible levels of a Fibonacci drawing that spans
    //! screen x `x_left`..`x_right`, in level order, placed as they will be
    //! painted with `metrics` (the labels' font). A label that would overlap an
    //! earlier one goes to the other end of the drawing, or is left out when
    //! that is taken too.
    [[nodiscard]] static std::vector<LabelBox> fibonacci_label_layout(const FrameContext& context,
                                                                      const ChartDrawingItem& item, double x_left,
                                                                      double x_right, const QFontMetricsF& metrics);

    //! The text boxes and price tags of a risk/reward drawing between the
    //! logical x positions `left` and `right`, in painting order, placed as
    //! they will be painted with `metrics` (the boxes' font).
    [[nodiscard]] static std::vector<RiskRewardTextBox> risk_reward_label_layout(const FrameContext& context,
                                                                                 const ChartDrawingItem& item,
                                                                                 double left, double right,
                                                                                 const QFontMetricsF& metrics);

private:
    void draw_item(const FrameContext& context, const ChartDrawingItem& item) const;
    void draw_line_node(const FrameContext& context, const ChartDrawingItem& item) const;
    void draw_fibonacci(const FrameContext& context, const ChartDrawingItem& item, bool extension) const;
    void draw_path(const FrameContext& context, const ChartDrawingItem& item) const;
    void draw_rectangle(const FrameContext& context, const ChartDrawingItem& item) const;
    void draw_horizontal_line(const FrameContext& context, const ChartDrawingItem& item) const;
    void draw_vertical_line(const FrameContext& context, const ChartDrawingItem& item) const;
    void draw_rr_tool(const FrameContext& context, const ChartDrawingItem& item) const;
    static void draw_price_line(const FrameContext& context, double left, double right, double price,
                                const QColor& color, double width, std::string_view style);
    static void draw_rr_labels(const FrameContext& context, const ChartDrawingItem& item, double left, double right);
};

}  // namespace tav::ovt_engine
