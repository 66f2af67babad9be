// controllers/DrawingControllerChart.hpp
//
// What the creation and drag controllers ask of the chart beyond what the
// object manager needs: the preview list, room for drawings right of the
// last candle, the preview layer, the model's candles for snapping, the
// pointer cursor and the view range the pan service sets. Every operation has
// a "not offered" answer (false, nullptr or nothing done), so a chart
// implements only what it has and the controllers probe the rest.
//
// The controllers hold the chart weakly, like the object manager does.
#pragma once

#include <optional>
#include <string_view>

#include "drawing/DrawingChartPort.hpp"
#include "drawing/DrawingObject.hpp"
#include "ovt_engine/core/CandleList.hpp"

namespace tav::controllers {

//! The pointer shapes the hover can ask for; "no shape" is the chart's own cursor.
enum class ChartCursor {
    SIZE_ALL,
    CROSS,
    SIZE_HORIZONTAL,
    SIZE_VERTICAL,
    SIZE_DIAGONAL_FORWARD,
    SIZE_DIAGONAL_BACKWARD,
};

//! The shape of a hit candidate's cursor name: "move" SIZE_ALL, "cross" and
//! "rotation" CROSS, the four "resize_*" names their size shapes; nothing for
//! "default" and any other name (the chart's cursor is then unset).
[[nodiscard]] std::optional<ChartCursor> hover_cursor_for(std::string_view cursor_name) noexcept;

class DrawingControllerChart : public drawing::DrawingChartPort, public drawing::DrawingItemHost {
public:
    //! The chart's preview list (interactive previews) or its directly added drawings.
    void addItem(const drawing::DrawingObjectPtr& /*item*/) override {}
    //! An item in neither list is ignored.
    void removeItem(const drawing::DrawingObjectPtr& /*item*/) override {}

    //! Brings the chart's future editing region up to date; false when not offered.
    virtual bool ensure_chart_space_for_x(double /*logical_x*/) { return false; }
    //! Marks the drawing-preview layer dirty, no repaint of its own; false when not offered.
    virtual bool invalidate_drawing_preview() { return false; }
    //! The chart model's candles, oldest first; nullptr when not offered.
    [[nodiscard]] virtual const ovt_engine::CandleList* model_candles() const { return nullptr; }
    //! Sets the pointer cursor over the chart.
    virtual void set_cursor(ChartCursor /*cursor*/) {}
    //! Gives the chart its own cursor back.
    virtual void unset_cursor() {}
    //! Sets the visible x and price ranges, padding 0, auto range off; false when not offered.
    virtual bool set_view_range(double /*x0*/, double /*x1*/, double /*y0*/, double /*y1*/) { return false; }
    //! Moves the crosshair to the last pointer position again; false when not offered.
    virtual bool refresh_crosshair_from_last_mouse() { return false; }

protected:
    DrawingControllerChart() = default;
};

}  // namespace tav::controllers
