// drawing/drawing_tool_values.hpp
//
// Readers shared by the tools' registry factories and serialised forms. A
// factory receives named values (a JSON object, keyword name to value); the
// common option names are the same for every tool, so they are read once
// here through the serialised form's readers. A record (geometry,
// appearance, labels) is written and read through its field table; line
// appearance records of the single-stroke tools have the same four fields and
// the same limits, and only their defaults differ, which the record types carry.
#pragma once

#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "core/Json.hpp"
#include "drawing/DrawingErrors.hpp"
#include "drawing/DrawingObject.hpp"
#include "drawing/property_record_fields.hpp"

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
void refuse_unknown_names(const core::Json& values, std::span<const std::string_view> tool_names,
                          std::string_view callable);
inline void refuse_unknown_names(const core::Json& values, std::initializer_list<std::string_view> tool_names,
                                 std::string_view callable) {
    refuse_unknown_names(values, std::span<const std::string_view>(tool_names.begin(), tool_names.size()), callable);
}
//! The common constructor options of named values, metadata named `default_name`.
[[nodiscard]] DrawingObjectOptions options(const core::Json& values, std::string_view default_name);
//! The number under `key`, nullopt when absent or null; TypeError
//! "<callable>() argument '<key>' must be a number" otherwise.
[[nodiscard]] std::optional<double> optional_number(const core::Json& values, std::string_view key,
                                                    std::string_view callable);
//! As `optional_number`, TypeError "<callable>() missing required argument: '<key>'" when absent.
[[nodiscard]] double required_number(const core::Json& values, std::string_view key, std::string_view callable);

//! The fields of a single-stroke appearance record (line_color, line_width,
//! line_style, overall_opacity) with the limits of their stored values.
template <class Appearance>
[[nodiscard]] property_fields::Fields<Appearance> line_appearance_fields() {
    return {{"line_color", &Appearance::line_color},
            {"line_width", &Appearance::line_width, DRAWING_MIN_LINE_WIDTH, DRAWING_MAX_LINE_WIDTH},
            {"line_style", &Appearance::line_style},
            {"overall_opacity", &Appearance::overall_opacity, 0.0, 1.0}};
}

//! A record as a map: every field of the table by name, in table order.
template <class Record>
[[nodiscard]] core::Json record_json(const Record& record, const property_fields::Fields<Record>& fields) {
    core::Json json = core::Json::object();
    for (const auto& field : fields) {
        std::visit([&](auto member) { json[std::string(field.name)] = record.*member; }, field.member);
    }
    return json;
}

//! Reads a record's map: fields outside the table refused (ValueError
//! "<record_name> has no field '<key>'"), missing ones default, numbers kept
//! within their limits and non-finite ones replaced by the default, whole
//! numbers read as `drawing_form::whole_number`.
template <class Record>
[[nodiscard]] Record read_record(const core::Json& section, const property_fields::Fields<Record>& fields,
                                 std::string_view record_name) {
    std::vector<std::string_view> names;
    names.reserve(fields.size());
    for (const auto& field : fields) {
        names.push_back(field.name);
    }
    drawing_form::refuse_unknown_fields(section, names, record_name);
    const Record defaults;
    Record record;
    for (const auto& field : fields) {
        std::visit(
            [&](auto member) {
                using Value = std::remove_cvref_t<decltype(record.*member)>;
                if constexpr (std::is_same_v<Value, std::string>) {
                    record.*member = drawing_form::text_field(section, field.name, defaults.*member);
                } else if constexpr (std::is_same_v<Value, double>) {
                    record.*member =
                        drawing_form::clamped_number(section, field.name, defaults.*member, field.low, field.high);
                } else if constexpr (std::is_same_v<Value, bool>) {
                    record.*member = drawing_form::flag_field(section, field.name, defaults.*member);
                } else {
                    record.*member =
                        drawing_form::whole_number(section, field.name, defaults.*member, field.low, field.high);
                }
            },
            field.member);
    }
    return record;
}

//! A record of numbers every one of which the map must hold, read in table
//! order: LookupError with the first missing key.
template <class Record>
[[nodiscard]] Record read_required_numbers(const core::Json& section, const property_fields::Fields<Record>& fields) {
    Record record;
    for (const auto& field : fields) {
        record.*std::get<double Record::*>(field.member) = drawing_form::required_number(section, field.name);
    }
    return record;
}

//! The number under `key` of a serialised form's map, nullopt when absent or
//! null; `Error` "<key> must be a number" otherwise.
template <class Error = ValueError>
[[nodiscard]] std::optional<double> form_number(const core::Json& section, std::string_view key) {
    const core::Json* value = core::find_key(section, key);
    if (value == nullptr || value->is_null()) {
        return std::nullopt;
    }
    if (!value->is_number()) {
        throw Error(std::string(key) + " must be a number");
    }
    return value->get<double>();
}

//! The "type_id" check of a tool's `from_dict`: absent or equal to `type_id`,
//! else ValueError `message`.
void require_type(const core::Json& payload, std::string_view type_id, std::string_view message);
//! The stricter check: "type_id" present and equal to `type_id`, else ValueError `message`.
void require_stated_type(const core::Json& payload, std::string_view type_id, std::string_view message);

//! ValueError "<tool_name> geometry values must be finite", or for a
//! creation preview "<tool_name> preview geometry values must be finite",
//! when one of `values` is not finite.
void require_finite_geometry(std::initializer_list<double> values, std::string_view tool_name, bool preview = false);

//! A property schema: each key with its category, all editable.
[[nodiscard]] core::Json editable_schema(
    std::initializer_list<std::pair<std::string_view, std::string_view>> entries);
//! A property schema of one record: "<prefix><field>" under `category` for
//! every field of the table, all editable, in table order.
template <class Record>
[[nodiscard]] core::Json record_schema(const property_fields::Fields<Record>& fields, std::string_view prefix,
                                       std::string_view category) {
    core::Json schema = core::Json::object();
    for (const auto& field : fields) {
        schema[std::string(prefix) + std::string(field.name)] = core::Json{{"category", category}, {"editable", true}};
    }
    return schema;
}

//! A property schema of the geometry and appearance records: "geometry.<field>"
//! under "Geometry", then "appearance.<field>" under "Appearance".
template <class Geometry, class Appearance>
[[nodiscard]] core::Json records_schema(const property_fields::Fields<Geometry>& geometry,
                                        const property_fields::Fields<Appearance>& appearance) {
    core::Json schema = record_schema(geometry, "geometry.", "Geometry");
    schema.update(record_schema(appearance, "appearance.", "Appearance"));
    return schema;
}

}  // namespace drawing_values

}  // namespace tav::drawing
