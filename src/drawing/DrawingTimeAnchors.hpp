// drawing/DrawingTimeAnchors.hpp
//
// A drawing's second description of where it lies: its horizontal positions
// as instants instead of candle indexes, so it can be put back onto any other
// candle sequence (a timeframe switch, a rebuilt history, a restored session).
// Prices are kept beside the times; each extrapolate flag records whether the
// position lay outside the candles when it was captured.
//
// Which points a record holds follows its `type`:
//   "trendline", "fibonacci_retracement", "rectangle"   point_a, point_b
//   "fibonacci_extension"                               point_a, point_b, point_c
//   "path"                                              one point per path anchor
//   "rr"                     left, right (times only) and entry, stop, target, direction
//   "horizontal"                                        price only
//   "vertical"                                          one point (time only)
// A rectangle's point_a is its left edge at its lower price, point_b its
// right edge at its upper price.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/UtcTime.hpp"

namespace tav::drawing {

//! The name under which the record travels with a drawing.
inline constexpr std::string_view ANCHORS_ATTR = "_time_price_anchors";

//! A stored position in time: nothing, an instant (UTC, microseconds), or a
//! number found where a time belongs (an older record's logical x), which is
//! used as a logical x as it stands.
using AnchorTime = std::variant<std::monostate, core::UtcTime, double>;

struct TimeAnchor {
    AnchorTime time{};
    double price = 0.0;
    bool extrapolate = false;
    bool operator==(const TimeAnchor&) const = default;
};

struct DrawingTimeAnchors {
    std::string type;
    std::vector<TimeAnchor> points;
    // Risk/reward only.
    double entry = 0.0;
    double stop = 0.0;
    double target = 0.0;
    std::optional<std::string> direction;
    // Horizontal line only.
    double price = 0.0;

    bool operator==(const DrawingTimeAnchors&) const = default;

    //! No kind at all: the drawing counts as never captured.
    [[nodiscard]] bool empty() const noexcept { return type.empty(); }
    //! True when some point has no time: such a record cannot place the
    //! drawing and is better recaptured from the geometry.
    [[nodiscard]] bool has_absent_time() const noexcept {
        for (const TimeAnchor& point : points) {
            if (std::holds_alternative<std::monostate>(point.time)) {
                return true;
            }
        }
        return false;
    }
};

}  // namespace tav::drawing
