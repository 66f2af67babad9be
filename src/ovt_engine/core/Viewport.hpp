// ovt_engine/core/Viewport.hpp
//
// The chart widget's pixel rectangle with its axis gutters. From the top: the
// price plot, then the indicator panes (the bottom `indicator_reserved_height`
// pixels of the workspace), then the time-axis strip; the price-axis gutter
// is on the right. Every derived extent is at least one pixel.
#pragma once

#include <algorithm>

namespace tav::ovt_engine {

struct Viewport {
    int width = 1;
    int height = 1;
    int left_axis_width = 0;
    int right_axis_width = 72;
    int bottom_axis_height = 32;
    int indicator_reserved_height = 0;

    [[nodiscard]] int plot_left() const noexcept { return left_axis_width; }
    [[nodiscard]] int plot_top() const noexcept { return 0; }
    [[nodiscard]] int plot_width() const noexcept { return std::max(1, width - left_axis_width - right_axis_width); }
    [[nodiscard]] int workspace_height() const noexcept { return std::max(1, height - bottom_axis_height); }
    [[nodiscard]] int plot_height() const noexcept {
        return std::max(1, workspace_height() - std::max(0, indicator_reserved_height));
    }
    [[nodiscard]] int plot_right() const noexcept { return plot_left() + plot_width(); }
    [[nodiscard]] int plot_bottom() const noexcept { return plot_top() + plot_height(); }
    [[nodiscard]] int workspace_bottom() const noexcept { return plot_top() + workspace_height(); }

    friend bool operator==(const Viewport&, const Viewport&) = default;
};

}  // namespace tav::ovt_engine
