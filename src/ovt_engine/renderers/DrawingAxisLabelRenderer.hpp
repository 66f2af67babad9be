// ovt_engine/renderers/DrawingAxisLabelRenderer.hpp
//
// The boxes that mark line drawings on the scales: a horizontal line's price
// on the price scale, a vertical line's time on the time scale. Part of the
// axis layer, painted after the scale labels. Hidden drawings get no box.
//
// A horizontal line up to 10 pixels outside the plot still shows its box,
// pinned 10 pixels inside; farther out it shows none. A vertical line's box
// stays at least 2 pixels inside the widget.
//
// GUI thread only.
#pragma once

#include <optional>
#include <string>

#include <QRectF>
#include <QString>

#include "core/UtcTime.hpp"
#include "ovt_engine/pipeline/FrameContext.hpp"

class QPainter;

namespace tav::ovt_engine {

class AxisRenderer;

//! The one box shape both scales mark drawings with.
class AxisLabelPainter {
public:
    static constexpr const char* DEFAULT_COLOR = "#2F80ED";

    //! A rounded box in the line colour (alpha 235, outline lighter by 120) with white text.
    static void draw_box(QPainter& painter, const QRectF& box, const QString& text,
                         const std::optional<std::string>& line_color);
};

class PriceAxisLabelRenderer {
public:
    static constexpr double PIN_INSET = 10.0;

    //! The box a horizontal line at `price` gets, or none when it lies too far outside.
    [[nodiscard]] static std::optional<QRectF> box_for(const FrameContext& context, double price);
    //! Draws the box of one horizontal line; false when none was drawn.
    bool render(const FrameContext& context, const ChartDrawingItem& item) const;
};

class TimeAxisLabelRenderer {
public:
    explicit TimeAxisLabelRenderer(const AxisRenderer& axis) noexcept : axis_(&axis) {}

    //! The instant at a fractional logical time, interpolated between its two bars.
    [[nodiscard]] std::optional<core::UtcTime> interpolated_timestamp(const FrameContext& context,
                                                                      double logical_time) const;
    //! "%Y-%m-%d %H:%M" in the replay zone, or the logical time with two decimals.
    [[nodiscard]] QString text_for(const FrameContext& context, double logical_time) const;
    //! The box for a text of `text_advance` pixels at logical time; none when off the plot.
    [[nodiscard]] static std::optional<QRectF> box_for(const FrameContext& context, double logical_time,
                                                       double text_advance);
    //! Draws the box of one vertical line; false when none was drawn.
    bool render(const FrameContext& context, const ChartDrawingItem& item) const;

private:
    const AxisRenderer* axis_;
};

class DrawingAxisLabelRenderer {
public:
    explicit DrawingAxisLabelRenderer(const AxisRenderer& axis) noexcept : time_labels_(axis) {}

    //! Boxes for every visible line drawing of the frame's snapshot; answers how many.
    int render(const FrameContext& context) const;

    [[nodiscard]] const PriceAxisLabelRenderer& price_labels() const noexcept { return price_labels_; }
    [[nodiscard]] const TimeAxisLabelRenderer& time_labels() const noexcept { return time_labels_; }

private:
    PriceAxisLabelRenderer price_labels_;
    TimeAxisLabelRenderer time_labels_;
};

}  // namespace tav::ovt_engine
