// drawing/drawing_tool_values.hpp
//
// Readers shared by the tools' registry factories and serialised forms. A
// factory receives named values (a JSON object, keyword name to value); the
// common option names are the same for every tool, so they are read once
// here through the serialised form's readers. Line appearance records of the
// single-stroke tools have the same four fields and the same limits; only
// their defaults differ, which the record types carry.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "core/Json.hpp"
#include "drawing/DrawingObject.hpp"

namespace tav::drawing {

// Limits of stroke widths, shared by every tool's width property.
inline constexpr double DRAWING_MIN_LINE_WIDTH = 0.5;
inline constexpr double DRAWING_MAX_LINE_WIDTH = 8.0;

namespace drawing_values {

//! Refuses names outside the tool's own and the common option names
//! ("object_id", "appearance", "metadata", "visible", "locked",
//! "timeframe_visibility", "symbol_scope", "extension_data",
//! "property_overrides"): TypeError "<callable>() got an unexpected keyword
//! argument '<name>'". TypeError "<callable>() takes named values" when
//! `values` is no map.
void refuse_unknown_names(const core::Json& values, std::initializer_list<std::string_view> tool_names,
                          std::string_view callable);
//! The common constructor options of named values, metadata named `default_name`.
[[nodiscard]] DrawingObjectOptions options(const core::Json& values, std::string_view default_name);
//! The number under `key`, nullopt when absent or null; TypeError
//! "<callable>() argument '<key>' must be a number" otherwise.
[[nodiscard]] std::optional<double> optional_number(const core::Json& values, std::string_view key,
                                                    std::string_view callable);
//! As `optional_number`, TypeError "<callable>() missing required argument: '<key>'" when absent.
[[nodiscard]] double required_number(const core::Json& values, std::string_view key, std::string_view callable);

//! Appearance of the single-stroke tools (fields line_color, line_width,
//! line_style, overall_opacity) as a map.
template <class Appearance>
[[nodiscard]] core::Json line_appearance_json(const Appearance& a) {
    core::Json json = core::Json::object();
    json["line_color"] = a.line_color;
    json["line_width"] = a.line_width;
    json["line_style"] = a.line_style;
    json["overall_opacity"] = a.overall_opacity;
    return json;
}

//! Reads a line appearance map: unknown fields refused, missing ones default,
//! numbers clamped to their limits and non-finite ones replaced by the default.
template <class Appearance>
[[nodiscard]] Appearance read_line_appearance(const core::Json& section, std::string_view record_name) {
    drawing_form::refuse_unknown_fields(section, {"line_color", "line_width", "line_style", "overall_opacity"},
                                        record_name);
    const Appearance defaults;
    Appearance a;
    a.line_color = drawing_form::text_field(section, "line_color", defaults.line_color);
    a.line_width = drawing_form::clamped_number(section, "line_width", defaults.line_width, DRAWING_MIN_LINE_WIDTH,
                                                DRAWING_MAX_LINE_WIDTH);
    a.line_style = drawing_form::text_field(section, "line_style", defaults.line_style);
    a.overall_opacity = drawing_form::clamped_number(section, "overall_opacity", defaults.overall_opacity, 0.0, 1.0);
    return a;
}

//! The "type_id" check of a tool's `from_dict`: absent or equal to `type_id`,
//! else ValueError `message`.
void require_type(const core::Json& payload, std::string_view type_id, std::string_view message);

//! A property schema: each key with its category, all editable.
[[nodiscard]] core::Json editable_schema(
    std::initializer_list<std::pair<std::string_view, std::string_view>> entries);

}  // namespace drawing_values

}  // namespace tav::drawing
