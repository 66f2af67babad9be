// drawing/builtin_drawing_catalogue.cpp
#include "drawing/builtin_drawing_catalogue.hpp"

#include <utility>

#include "drawing/DrawingToolRegistry.hpp"
#include "drawing/FibonacciExtension.hpp"
#include "drawing/FibonacciRetracement.hpp"
#include "drawing/HorizontalLine.hpp"
#include "drawing/PathTool.hpp"
#include "drawing/RRTool.hpp"
#include "drawing/Rectangle.hpp"
#include "drawing/TrendLine.hpp"
#include "drawing/VerticalLine.hpp"

namespace tav::drawing {

DrawingToolRegistry& register_builtin_drawing_tools(DrawingToolRegistry& registry) {
    register_rr_tools(registry);
    register_trendline_tool(registry);
    register_path_tool(registry);
    register_fibonacci_retracement_tool(registry);
    register_fibonacci_extension_tool(registry);
    register_horizontal_line_tool(registry);
    register_vertical_line_tool(registry);
    register_rectangle_tool(registry);
    return registry;
}

bool register_definition_if_absent(DrawingToolRegistry& registry, DrawingToolDefinition definition) {
    if (registry.find_definition(definition.type_id()) != nullptr) {
        return false;
    }
    registry.register_definition(std::move(definition));
    return true;
}

bool register_activation_if_absent(DrawingToolRegistry& registry, DrawingToolActivation activation) {
    if (registry.find_activation(activation.activation_id()) != nullptr) {
        return false;
    }
    registry.register_activation(std::move(activation));
    return true;
}

std::string_view builtin_drawing_shortcut(std::string_view activation_id) noexcept {
    for (const auto& [id, shortcut] : DEFAULT_SHORTCUTS) {
        if (id == activation_id) {
            return shortcut;
        }
    }
    return {};
}

}  // namespace tav::drawing
