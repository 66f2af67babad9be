// controllers/DrawingControllerChart.cpp
#include "controllers/DrawingControllerChart.hpp"

namespace tav::controllers {

std::optional<ChartCursor> hover_cursor_for(std::string_view name) noexcept {
    if (name == "move") {
        return ChartCursor::SIZE_ALL;
    }
    if (name == "cross" || name == "rotation") {
        return ChartCursor::CROSS;
    }
    if (name == "resize_horizontal") {
        return ChartCursor::SIZE_HORIZONTAL;
    }
    if (name == "resize_vertical") {
        return ChartCursor::SIZE_VERTICAL;
    }
    if (name == "resize_diagonal_forward") {
        return ChartCursor::SIZE_DIAGONAL_FORWARD;
    }
    if (name == "resize_diagonal_backward") {
        return ChartCursor::SIZE_DIAGONAL_BACKWARD;
    }
    return std::nullopt;
}

}  // namespace tav::controllers
