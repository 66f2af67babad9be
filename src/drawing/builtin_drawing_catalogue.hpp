// drawing/builtin_drawing_catalogue.hpp
//
// The drawing tools the system ships, put into a registry in one fixed order
// (risk/reward, trend line, path, Fibonacci retracement, Fibonacci extension,
// horizontal line, vertical line, rectangle). Every family registers only what
// the registry lacks, so running the catalogue again adds nothing; afterwards
// the registry holds eight definitions and nine activations.
#pragma once

#include <array>
#include <string_view>
#include <utility>

namespace tav::drawing {

class DrawingToolRegistry;
class DrawingToolDefinition;
class DrawingToolActivation;

//! Registers the built-in families where missing and returns the registry.
DrawingToolRegistry& register_builtin_drawing_tools(DrawingToolRegistry& registry);

//! Registers `definition` unless its type is known; true when it was added.
bool register_definition_if_absent(DrawingToolRegistry& registry, DrawingToolDefinition definition);
//! Registers `activation` unless its id is known; true when it was added.
bool register_activation_if_absent(DrawingToolRegistry& registry, DrawingToolActivation activation);

//! The default shortcut text of each built-in activation, in the order the
//! workspace window installs them.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 9> DEFAULT_SHORTCUTS{{
    {"trendline", "Alt+T"},
    {"path", "Alt+P"},
    {"horizontal_line", "Alt+H"},
    {"vertical_line", "Alt+V"},
    {"rectangle", "Alt+R"},
    {"fib_retracement", "Alt+F"},
    {"fib_extension", "Alt+E"},
    {"long_rr", "Alt+L"},
    {"short_rr", "Alt+S"},
}};

//! The application-wide shortcut of a built-in activation ("Alt+F" for
//! "fib_retracement"), or empty for any other id. Shortcuts are bound by the
//! workspace window, not kept in the registry.
[[nodiscard]] std::string_view builtin_drawing_shortcut(std::string_view activation_id) noexcept;

}  // namespace tav::drawing
