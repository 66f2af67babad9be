// drawing/DrawingChartPort.hpp
//
// What the drawing controllers ask of the chart they work on. Every operation
// has a "not offered" answer, so a chart implements only what it has: without
// a hit tester of its own the controllers fall back to the region protocol
// over the chart's view, and without either nothing is hit.
//
// Controllers and undo histories hold a chart only weakly. A closed window
// drops its port and from then on is simply absent: nothing repaints it and
// nothing calls into it.
#pragma once

#include <memory>
#include <optional>

#include "drawing/DrawingHitTester.hpp"
#include "drawing/GuardedCallback.hpp"
#include "drawing/RegionHitTester.hpp"

namespace tav::drawing {

class DrawingChartPort {
public:
    virtual ~DrawingChartPort() = default;

    //! A hit tester over the chart's current camera, chart space and size;
    //! nullptr when the chart has none.
    [[nodiscard]] virtual std::shared_ptr<const DrawingHitTester> drawing_hit_tester() { return nullptr; }
    //! The visible range and pixel size, for the region protocol; nullopt when unknown.
    [[nodiscard]] virtual std::optional<DrawingView> drawing_view() const { return std::nullopt; }
    //! True when Ctrl was held at the last press.
    [[nodiscard]] virtual bool drawing_multi_select_modifier() const { return false; }
    //! Marks the committed-drawings layer dirty; no repaint of its own.
    virtual void mark_drawings_dirty() {}
    //! Schedules a repaint of the dirty layers.
    virtual void update() {}

protected:
    DrawingChartPort() = default;
    DrawingChartPort(const DrawingChartPort&) = default;
    DrawingChartPort& operator=(const DrawingChartPort&) = default;
};

//! The chart's repaint request as a command's `changed` callback; it lapses
//! with the chart.
[[nodiscard]] inline DrawingChangedCallback chart_repaint_callback(const std::shared_ptr<DrawingChartPort>& chart) {
    if (!chart) {
        return {};
    }
    std::weak_ptr<DrawingChartPort> weak = chart;
    return DrawingChangedCallback(std::weak_ptr<const void>(chart), [weak] {
        if (auto target = weak.lock()) {
            target->update();
        }
    });
}

}  // namespace tav::drawing
