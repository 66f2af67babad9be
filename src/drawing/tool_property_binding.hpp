// drawing/tool_property_binding.hpp
//
// The shared pieces of the built-in tools' property lists (the line
// appearance block, the Fibonacci rows, the geometry rows, the closing
// visibility and metadata block), the binder that turns a DrawingTool class
// with record tables into the engine's `PropertyToolBinding`, and the
// process-wide frameworks of the tools whose lists are only those pieces.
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
//! The nine visibility and metadata rows that close every per-tool list;
//! `template_timeframe` marks `visibility.timeframe_visibility` template-eligible.
[[nodiscard]] PropertyDescriptors closing_rows(const std::string& name, bool template_timeframe);
//! The blocks one after the other.
[[nodiscard]] PropertyDescriptors concat(std::initializer_list<PropertyDescriptors> blocks);

//! "Geometry" rows of kind "float" without default, one per field of the
//! geometry record's table, in table order.
template <class Geometry>
[[nodiscard]] PropertyDescriptors geometry_rows() {
    PropertyDescriptors rows;
    for (const auto& field : Geometry::fields()) {
        rows.push_back(_d("geometry." + std::string(field.name), "Geometry", "float"));
    }
    return rows;
}

//! The rows of a single-stroke tool: its line appearance (defaults from its
//! appearance record), its geometry and the closing rows under `name`.
template <class Tool>
[[nodiscard]] PropertyDescriptors line_tool_rows(const std::string& name) {
    const typename Tool::AppearanceRecord defaults;
    return concat({line_appearance(defaults.line_color, defaults.line_width),
                   geometry_rows<typename Tool::GeometryRecord>(), closing_rows(name, true)});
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

//! A binding for a DrawingTool whose appearance and geometry records map one
//! to one, through their field tables, onto the "appearance." and "geometry."
//! keys; a geometry is checked by the tool's own rule.
template <class Tool>
[[nodiscard]] PropertyToolBinding bind_tool(std::string tool_name, std::string label, PropertyDescriptors schema) {
    using Appearance = typename Tool::AppearanceRecord;
    using Geometry = typename Tool::GeometryRecord;
    PropertyToolBinding b;
    b.tool_name = std::move(tool_name);
    b.default_label = std::move(label);
    b.schema = std::move(schema);
    b.accepts = [](const DrawingObject& item) { return dynamic_cast<const Tool*>(&item) != nullptr; };
    b.read = [](const DrawingObject& item, PropertyValues& out) {
        const auto& tool = static_cast<const Tool&>(item);
        property_fields::read(tool.appearance(), "appearance.", Appearance::fields(), out);
        property_fields::read(tool.geometry(), "geometry.", Geometry::fields(), out);
    };
    b.geometry_error = [](const DrawingObject& item, const PropertyValues& merged) {
        const auto& tool = static_cast<const Tool&>(item);
        const Geometry candidate = property_fields::build(merged, "geometry.", Geometry::fields(), tool.geometry());
        return failure_of([&] { tool.check_geometry(candidate); });
    };
    b.write_records = [](DrawingObject& item, const PropertyValues& merged) {
        auto& tool = static_cast<Tool&>(item);
        tool.set_appearance(property_fields::build(merged, "appearance.", Appearance::fields(), tool.appearance()));
    };
    b.write_geometry = [](DrawingObject& item, const PropertyValues& merged) {
        auto& tool = static_cast<Tool&>(item);
        tool.restore_geometry(property_fields::build(merged, "geometry.", Geometry::fields(), tool.geometry()));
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

//! The process-wide framework of a single-stroke tool (line_tool_rows, bind_tool).
template <class Tool>
[[nodiscard]] const ToolPropertyFramework& line_tool_framework(const std::string& name, const std::string& label) {
    static const ToolPropertyFramework instance(bind_tool<Tool>(name, label, line_tool_rows<Tool>(name)));
    return instance;
}

//! The rows of a Fibonacci tool: its line appearance, the Fibonacci rows with
//! `levels_text` as the default levels, its geometry and the closing rows.
template <class Tool>
[[nodiscard]] PropertyDescriptors fibonacci_tool_rows(const std::string& name, const std::string& levels_text) {
    const typename Tool::AppearanceRecord defaults;
    return concat({line_appearance(defaults.line_color, defaults.line_width), fibonacci_rows(levels_text),
                   geometry_rows<typename Tool::GeometryRecord>(), closing_rows(name, true)});
}

//! The process-wide framework of a Fibonacci tool.
template <class Tool>
[[nodiscard]] const ToolPropertyFramework& fibonacci_tool_framework(const std::string& name, const std::string& label,
                                                                  const std::string& levels_text,
                                                                  FibonacciLevelTool levels) {
    static const ToolPropertyFramework instance(
        with_levels<Tool>(bind_tool<Tool>(name, label, fibonacci_tool_rows<Tool>(name, levels_text)), levels));
    return instance;
}

}  // namespace tav::drawing::property_blocks
