// ovt_engine/core/ChartSpace.hpp
//
// The logical x domain of one chart: the market (candle k at position k, so
// 0 .. max(1, count)) plus past room to the left and future room to the
// right that the view, the replay follow and drawings may use. The viewport
// controller clamps the camera into the logical bounds, so this record
// decides how far the view may move into the past and the future.
//
// Future room, once reserved, survives growth of the series: it is measured
// from the old content and `set_market_bounds` never shrinks it. Only
// `maintain_future_editing_region` and the resets move the end back.
#pragma once

#include <algorithm>

namespace tav::ovt_engine {

//! A span of logical positions.
struct ChartRange {
    double start = 0.0;
    double end = 0.0;

    [[nodiscard]] double span() const noexcept { return std::max(0.0, end - start); }

    friend bool operator==(const ChartRange&, const ChartRange&) = default;
};

struct ChartSpace {
    double market_start = 0.0;  //!< always 0
    double market_end = 1.0;    //!< max(1, candle count)
    double logical_start = 0.0; //!< <= 0
    double logical_end = 1.0;   //!< >= market_end
    double future_margin = 0.0; //!< logical_end - market_end, never below 0
    double configured_future_margin = 0.0;
    double visible_start = 0.0; //!< copy of the camera's, kept by the widget
    double visible_end = 1.0;

    //! Adapts the domain to a new candle count; false (and no change) when the market
    //! bounds are already 0 .. max(1, count).
    bool set_market_bounds(long long candle_count) noexcept;
    //! As above for a fractional count, which is cut to a whole number.
    bool set_market_bounds(double candle_count) noexcept;

    //! Stores the range unclamped; an end at or before the start becomes start + 1.
    void set_visible_chart_range(double start, double end) noexcept {
        visible_start = start;
        visible_end = end <= start ? start + 1.0 : end;
    }
    [[nodiscard]] ChartRange visible_chart_range() const noexcept { return {visible_start, visible_end}; }
    [[nodiscard]] ChartRange chart_bounds() const noexcept { return {logical_start, logical_end}; }

    //! Grows the end to `required_end`; never shrinks.
    void ensure_future_space(double required_end) noexcept {
        if (required_end > logical_end) {
            logical_end = required_end;
            future_margin = std::max(0.0, logical_end - market_end);
        }
    }
    //! Grows the start down to `required_start`; never shrinks.
    void ensure_past_space(double required_start) noexcept { logical_start = std::min(logical_start, required_start); }

    //! Exactly one future region of `margin` beyond the content, whatever came before:
    //! the end may move either way.
    void maintain_future_editing_region(double content_end, double margin) noexcept {
        configured_future_margin = std::max(0.0, margin);
        logical_end = std::max(market_end, content_end) + configured_future_margin;
        future_margin = std::max(0.0, logical_end - market_end);
    }
    void reset_future_space() noexcept {
        logical_end = market_end;
        future_margin = 0.0;
        configured_future_margin = 0.0;
    }
    //! Back to an empty market; the visible range stays.
    void reset_logical_space() noexcept {
        market_start = 0.0;
        market_end = 1.0;
        logical_start = 0.0;
        logical_end = 1.0;
        future_margin = 0.0;
        configured_future_margin = 0.0;
    }

    friend bool operator==(const ChartSpace&, const ChartSpace&) = default;
};

}  // namespace tav::ovt_engine
