// drawing/fibonacci_level_text.hpp
//
// The levels text of the Fibonacci tools' property editors: ratios written
// as percentages, "0, 23.6, 38.2, 50, 61.8, 78.6, 100".
//
// Reading it back, a bare number above 2 in size is a percentage and any
// other bare number a ratio, so both "61.8" and "0.618" mean the 61.8% level.
// A part with a "%" suffix is always a percentage ("1.5%" is 0.015). The
// writer puts that suffix on every non-zero level whose percentage lies
// within ±2, which a bare number would read back as a ratio a hundred times
// too large; every other level is written bare.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "drawing/ToolPropertyFramework.hpp"

namespace tav::drawing {

//! Each ratio × 100 in the shortest general form with at most six
//! significant digits, joined with ", ": 0, 0.236, 0.5, 4.236 give
//! "0, 23.6, 50, 423.6"; 0.01 gives "1%".
[[nodiscard]] std::string levels_to_text(const std::vector<double>& ratios);

//! The sorted ratios of a levels text (";" also separates; empty parts are
//! dropped). ValueError with the conversion's message for a part that is no
//! number, or the tool's level rule: "Fibonacci levels must be finite",
//! "Fibonacci Retracement requires at least one enabled level",
//! "Fibonacci Extension requires at least one enabled level".
[[nodiscard]] std::vector<double> parse_levels(std::string_view text, FibonacciLevelTool tool);
//! The numbers taken as ratios, then the tool's level rule.
[[nodiscard]] std::vector<double> parse_levels(const std::vector<double>& ratios, FibonacciLevelTool tool);

//! "Fibonacci Retracement" or "Fibonacci Extension".
[[nodiscard]] std::string_view fibonacci_tool_name(FibonacciLevelTool tool) noexcept;

}  // namespace tav::drawing
