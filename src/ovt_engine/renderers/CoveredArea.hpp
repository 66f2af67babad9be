// ovt_engine/renderers/CoveredArea.hpp
//
// The parts of the chart that windows floating over it (the trading panel,
// the challenge dashboard) hide, and where what the chart draws or shows at
// an edge goes so that it stays readable: a label or a button is moved along
// its row past the windows it would lie under.
#pragma once

#include <QRect>
#include <QRectF>
#include <cstdint>
#include <span>

namespace tav::ovt_engine {

//! The way a box moves out from under a covering window.
enum class ClearSide { LEFTWARDS, RIGHTWARDS };

//! `box` moved along its row past every rect of `covers` it meets, `gap`
//! pixels clear of each, as long as it stays between `low` and `high`
//! horizontally; `box` itself when it meets none, or when no such place lies
//! between the bounds.
[[nodiscard]] QRectF clear_of_covers(const QRectF& box, std::span<const QRect> covers, ClearSide side, double low,
                                     double high, double gap = 6.0);

//! How much of `box` the rects of `covers` hide, summed (overlaps of
//! covers counted once for each).
[[nodiscard]] std::int64_t covered_area(const QRect& box, std::span<const QRect> covers);

}  // namespace tav::ovt_engine
