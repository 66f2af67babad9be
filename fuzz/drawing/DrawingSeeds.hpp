// fuzz/drawing/DrawingSeeds.hpp
//
// One drawing of every kind, and the candles the drawing targets project onto.
#pragma once

#include <chrono>
#include <memory>
#include <vector>

#include "drawing/DrawingTimeSource.hpp"
#include "drawing/FibonacciExtension.hpp"
#include "drawing/FibonacciRetracement.hpp"
#include "drawing/HorizontalLine.hpp"
#include "drawing/PathTool.hpp"
#include "drawing/RRTool.hpp"
#include "drawing/Rectangle.hpp"
#include "drawing/TrendLine.hpp"
#include "drawing/VerticalLine.hpp"

namespace tav::fuzz {

//! 120 one-minute candles from 2024-03-05T10:00Z.
inline const drawing::DrawingTimeSource& minute_candles() {
    static const drawing::DrawingTimeSource source = [] {
        std::vector<core::UtcTime> times;
        const core::UtcTime first =
            core::UtcTime{std::chrono::sys_days{std::chrono::year{2024} / 3 / 5}} + std::chrono::hours{10};
        for (int i = 0; i < 120; ++i) {
            times.push_back(first + std::chrono::minutes{i});
        }
        return drawing::DrawingTimeSource::candle_table(std::move(times));
    }();
    return source;
}

inline std::vector<drawing::DrawingObjectPtr> drawing_of_every_kind() {
    using namespace drawing;
    DrawingObjectOptions named;
    named.metadata = DrawingMetadata::fresh("Breakout");
    named.metadata->tags = {"a", "b"};
    named.locked = true;
    named.property_overrides = core::Json{{"appearance.line_width", 3.0}};
    DrawingObjectOptions hidden;
    hidden.visible = false;
    hidden.timeframe_visibility = {"H1"};
    return {
        std::make_shared<TrendLine>(12.345, 1.1, 75.5, 1.2, named),
        std::make_shared<FibonacciRetracement>(10, 1, 20.75, 2, std::vector<double>{0.0, 0.5, 1.0}, hidden),
        std::make_shared<FibonacciExtension>(10, 1, 20, 2, 30.1, 1.5),
        std::make_shared<PathTool>(std::vector<PathAnchor>{{5, 1}, {-3.5, 2}, {40, 1.5}}),
        std::make_shared<Rectangle>(RectangleGeometry{20, 1, 50, 2}),
        std::make_shared<ShortPositionTool>(1.5, 1.6, 1.3, 121, 125),
        std::make_shared<LongPositionTool>(1.5, 1.4, 1.7, 1, 8),
        std::make_shared<HorizontalLine>(1.23456789),
        std::make_shared<VerticalLine>(4.0),
    };
}

}  // namespace tav::fuzz
