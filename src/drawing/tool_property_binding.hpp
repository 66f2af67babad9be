// drawing/tool_property_binding.hpp
//
// The shared pieces of the built-in tools' property lists (the line
// appearance block, the Fibonacci rows, the closing visibility and metadata
// block) and the binder that turns a tool class with record tables into the
// engine's `PropertyToolBinding`.
#pragma once

#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

#include "drawing/DrawingErrors.hpp"
#include "drawing/ToolPropertyFramework.hpp"
#include "drawing/fibonacci_level_text.hpp"
#include "drawing/property_record_fields.hpp"

namespace tav::drawing::property_blocks {

//! `appearance.line_color`, `line_width`, `line_style`, `overall_opacity`.
[[nodiscard]] PropertyDescriptors line_appearance(const std::string& line_color, double line_width);
//! The label, fill and `enabled_levels` rows of both Fibonacci tools.
[[nodiscard]] PropertyDescriptors fibonacci_rows(const std::string& levels_text);
//! "Geometry" rows of kind "float" without default, in the order given.
[[nodiscard]] PropertyDescriptors geometry_floats(std::initializer_list<std::string_view> keys);
//! The nine visibility and metadata rows that close every per-tool list;
//! `template_timeframe` marks `visibility.timeframe_visibility` template-eligible.
[[nodiscard]] PropertyDescriptors closing_rows(const std::string& name, bool template_timeframe);
//! The blocks one after the other.
[[nodiscard]] PropertyDescriptors concat(std::initializer_list<PropertyDescriptors> blocks);

//! The four fields of a single-stroke appearance record.
template <class Appearance>
[[nodiscard]] property_fields::Fields<Appearance> line_fields() {
    return {{"line_color", &Appearance::line_color},
            {"line_width", &Appearance::line_width},
            {"line_style", &Appearance::line_style},
            {"overall_opacity", &Appearance::overall_opacity}};
}

//! The rule's ValueError message, or "" when `rule` passes.
template <class F>
[[nodiscard]] std::string failure_of(F&& rule) {
    try {
        rule();
    } catch (const ValueError& error) {
        return error.what();
    }
    return {};
}

//! A binding for a tool with `appearance()`/`set_appearance`,
//! `geometry()`/`restore_geometry`, whose records map one to one onto the
//! "appearance." and "geometry." keys. `rule` checks a geometry the way the
//! tool would, raising ValueError.
template <class Tool, class Appearance, class Geometry>
[[nodiscard]] PropertyToolBinding bind_tool(std::string tool_name, std::string label, PropertyDescriptors schema,
                                            property_fields::Fields<Appearance> appearance,
                                            property_fields::Fields<Geometry> geometry,
                                            std::function<void(const Tool&, const Geometry&)> rule) {
    PropertyToolBinding b;
    b.tool_name = std::move(tool_name);
    b.default_label = std::move(label);
    b.schema = std::move(schema);
    b.accepts = [](const DrawingObject& item) { return dynamic_cast<const Tool*>(&item) != nullptr; };
    b.read = [appearance, geometry](const DrawingObject& item, PropertyValues& out) {
        const auto& tool = static_cast<const Tool&>(item);
        property_fields::read(tool.appearance(), "appearance.", appearance, out);
        property_fields::read(tool.geometry(), "geometry.", geometry, out);
    };
    b.geometry_error = [geometry, rule](const DrawingObject& item, const PropertyValues& merged) {
        const auto& tool = static_cast<const Tool&>(item);
        const Geometry candidate = property_fields::build(merged, "geometry.", geometry, tool.geometry());
        return failure_of([&] { rule(tool, candidate); });
    };
    b.write_records = [appearance](DrawingObject& item, const PropertyValues& merged) {
        auto& tool = static_cast<Tool&>(item);
        tool.set_appearance(property_fields::build(merged, "appearance.", appearance, tool.appearance()));
    };
    b.write_geometry = [geometry](DrawingObject& item, const PropertyValues& merged) {
        auto& tool = static_cast<Tool&>(item);
        tool.restore_geometry(property_fields::build(merged, "geometry.", geometry, tool.geometry()));
    };
    return b;
}

//! `binding` with the Fibonacci levels: read as their levels text under
//! "enabled_levels", written through `set_enabled_levels`.
template <class Tool>
[[nodiscard]] PropertyToolBinding with_levels(PropertyToolBinding binding, FibonacciLevelTool tool) {
    binding.levels = tool;
    binding.read = [read = std::move(binding.read)](const DrawingObject& item, PropertyValues& out) {
        read(item, out);
        out.set("enabled_levels", levels_to_text(static_cast<const Tool&>(item).enabled_levels()));
    };
    binding.write_levels = [](DrawingObject& item, const std::vector<double>& levels) {
        (void)static_cast<Tool&>(item).set_enabled_levels(levels);
    };
    return binding;
}

}  // namespace tav::drawing::property_blocks
