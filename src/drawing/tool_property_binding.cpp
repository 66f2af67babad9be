// drawing/tool_property_binding.cpp
#include "drawing/tool_property_binding.hpp"

namespace tav::drawing::property_blocks {
namespace {

const std::vector<std::string> LINE_STYLES = {"solid", "dash", "dot"};

}  // namespace

PropertyDescriptors line_appearance(const std::string& line_color, double line_width) {
    return {
        _d("appearance.line_color", "Appearance", "color", line_color).templated().role("line_color"),
        _d("appearance.line_width", "Appearance", "float", line_width).templated().role("line_width").range(0.5, 8),
        _d("appearance.line_style", "Appearance", "choice", "solid").templated().role("line_style").one_of(LINE_STYLES),
        _d("appearance.overall_opacity", "Appearance", "float", 1.0).templated().role("opacity").range(0, 1),
    };
}

PropertyDescriptors fibonacci_rows(const std::string& levels_text) {
    return {
        _d("appearance.label_visible", "Labels", "bool", true).templated(),
        _d("appearance.label_position", "Labels", "choice", "right").templated().one_of({"left", "right"}),
        _d("appearance.fill_between_levels", "Appearance", "bool", false).templated(),
        _d("appearance.fill_opacity", "Appearance", "float", 0.08).templated().range(0, 1),
        _d("enabled_levels", "Levels", "text", levels_text).templated(),
    };
}

PropertyDescriptors closing_rows(const std::string& name, bool template_timeframe) {
    PropertyDescriptor timeframe = _d("visibility.timeframe_visibility", "Visibility", "text", "");
    if (template_timeframe) {
        timeframe = timeframe.templated();
    }
    return {
        _d("visibility.visible", "Visibility", "bool", true),
        _d("visibility.locked", "Visibility", "bool", false),
        timeframe,
        _d("visibility.symbol_scope", "Visibility", "text", ""),
        _d("metadata.name", "Metadata", "text", name),
        _d("metadata.description", "Metadata", "text", ""),
        _d("metadata.tags", "Metadata", "text", ""),
        _d("metadata.created_at", "Metadata", "text").read_only_field(),
        _d("metadata.updated_at", "Metadata", "text").read_only_field(),
    };
}

PropertyDescriptors concat(std::initializer_list<PropertyDescriptors> blocks) {
    PropertyDescriptors all;
    for (const auto& block : blocks) {
        all.insert(all.end(), block.begin(), block.end());
    }
    return all;
}

}  // namespace tav::drawing::property_blocks
