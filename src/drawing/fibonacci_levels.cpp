// drawing/fibonacci_levels.cpp
#include "drawing/fibonacci_levels.hpp"

#include <algorithm>
#include <cmath>

#include "core/NumberText.hpp"
#include "drawing/DrawingErrors.hpp"

namespace tav::drawing::fibonacci_levels {

std::string level_key(double ratio) {
    std::string text = core::format_fixed(ratio, 6);
    if (text.find('.') != std::string::npos) {
        while (!text.empty() && text.back() == '0') {
            text.pop_back();
        }
        if (!text.empty() && text.back() == '.') {
            text.pop_back();
        }
    }
    std::string key;
    key.reserve(text.size() + 2);
    for (char c : text) {
        if (c == '-') {
            key += "neg";
        } else if (c == '.') {
            key += '_';
        } else {
            key += c;
        }
    }
    return key;
}

std::string level_label(double ratio) { return core::format_general(ratio * 100.0, 6) + "%"; }

std::vector<double> validated(const std::vector<double>& values, std::string_view tool_name) {
    std::vector<double> kept;
    kept.reserve(values.size());
    for (double value : values) {
        if (!std::isfinite(value)) {
            throw ValueError("Fibonacci levels must be finite");
        }
        if (std::find(kept.begin(), kept.end(), value) == kept.end()) {
            kept.push_back(value);
        }
    }
    if (kept.empty()) {
        throw ValueError(std::string(tool_name) + " requires at least one enabled level");
    }
    std::sort(kept.begin(), kept.end());
    return kept;
}

std::optional<std::vector<double>> read_list(const core::Json* value) {
    if (value == nullptr || value->is_null()) {
        return std::nullopt;
    }
    if (!value->is_array()) {
        throw ValueError("Fibonacci levels must be numbers");
    }
    if (value->empty()) {
        return std::nullopt;
    }
    std::vector<double> levels;
    levels.reserve(value->size());
    for (const core::Json& item : *value) {
        if (!item.is_number()) {
            throw ValueError("Fibonacci levels must be numbers");
        }
        levels.push_back(item.get<double>());
    }
    return levels;
}

std::vector<double> named_list(const core::Json& values, const std::vector<double>& defaults) {
    const core::Json* given = core::find_key(values, "enabled_levels");
    if (given == nullptr || given->is_null()) {
        return defaults;
    }
    return read_list(given).value_or(std::vector<double>{});
}

core::Json with_enabled_levels(const core::Json& base, const std::vector<double>& enabled_levels) {
    core::Json form = core::Json::object();
    for (const auto& [key, value] : base.items()) {
        if (key == "appearance") {
            form["enabled_levels"] = enabled_levels;
        }
        form[key] = value;
    }
    return form;
}

}  // namespace tav::drawing::fibonacci_levels
