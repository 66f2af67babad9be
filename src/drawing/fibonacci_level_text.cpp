// drawing/fibonacci_level_text.cpp
#include "drawing/fibonacci_level_text.hpp"

#include <cmath>

#include "core/NumberText.hpp"
#include "drawing/fibonacci_levels.hpp"
#include "drawing/property_value_conversion.hpp"

namespace tav::drawing {
namespace {

std::string_view trim(std::string_view text) {
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!text.empty() && space(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && space(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

}  // namespace

std::string_view fibonacci_tool_name(FibonacciLevelTool tool) noexcept {
    return tool == FibonacciLevelTool::RETRACEMENT ? "Fibonacci Retracement" : "Fibonacci Extension";
}

std::string levels_to_text(const std::vector<double>& ratios) {
    std::string text;
    for (const double ratio : ratios) {
        double percent = ratio * 100.0;
        if (percent == 0.0) {
            percent = 0.0;  // no "-0"
        }
        std::string part = core::format_general(percent, 6);
        const double shown = core::parse_double(part).value_or(percent);
        if (shown != 0.0 && std::fabs(shown) <= 2.0) {
            part += "%";
        }
        if (!text.empty()) {
            text += ", ";
        }
        text += part;
    }
    return text;
}

std::vector<double> parse_levels(std::string_view text, FibonacciLevelTool tool) {
    std::vector<double> ratios;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find_first_of(",;", start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        std::string_view part = trim(text.substr(start, end - start));
        start = end + 1;
        if (part.empty()) {
            continue;
        }
        const bool percent = part.back() == '%';
        if (percent) {
            part.remove_suffix(1);
        }
        const double number = property_conversion::to_real(PropertyValue(std::string(part)));
        ratios.push_back(percent || std::fabs(number) > 2.0 ? number / 100.0 : number);
    }
    return fibonacci_levels::validated(ratios, fibonacci_tool_name(tool));
}

std::vector<double> parse_levels(const std::vector<double>& ratios, FibonacciLevelTool tool) {
    return fibonacci_levels::validated(ratios, fibonacci_tool_name(tool));
}

}  // namespace tav::drawing
