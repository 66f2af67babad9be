// ovt_engine/scheduling/PixelRect.hpp
//
// An integer widget rectangle for repaint regions, kept free of Qt so the
// region arithmetic can be checked without a window. Width or height of 0
// or less is an empty rectangle.
#pragma once

#include <algorithm>
#include <cstdint>

namespace tav::ovt_engine {

struct PixelRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    [[nodiscard]] bool empty() const noexcept { return width <= 0 || height <= 0; }
    [[nodiscard]] std::int64_t area() const noexcept {
        return static_cast<std::int64_t>(std::max(0, width)) * std::max(0, height);
    }
    //! The part inside `bounds`; empty when they do not overlap.
    [[nodiscard]] PixelRect intersected(const PixelRect& bounds) const noexcept {
        const int left = std::max(x, bounds.x);
        const int top = std::max(y, bounds.y);
        const int right = std::min(x + width, bounds.x + bounds.width);
        const int bottom = std::min(y + height, bounds.y + bounds.height);
        if (right <= left || bottom <= top) {
            return PixelRect{};
        }
        return PixelRect{left, top, right - left, bottom - top};
    }

    friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

}  // namespace tav::ovt_engine
