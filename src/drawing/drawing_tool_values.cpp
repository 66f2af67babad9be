// drawing/drawing_tool_values.cpp
#include "drawing/drawing_tool_values.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "drawing/DrawingErrors.hpp"

namespace tav::drawing::drawing_values {

namespace {

constexpr std::string_view COMMON_NAMES[] = {"object_id",    "appearance",     "metadata",
                                             "visible",      "locked",         "timeframe_visibility",
                                             "symbol_scope", "extension_data", "property_overrides"};

}  // namespace

void refuse_unknown_names(const core::Json& values, std::span<const std::string_view> tool_names,
                          std::string_view callable) {
    if (!values.is_object()) {
        throw TypeError(std::string(callable) + "() takes named values");
    }
    for (const auto& [key, value] : values.items()) {
        const bool known = std::find(tool_names.begin(), tool_names.end(), key) != tool_names.end() ||
                           std::find(std::begin(COMMON_NAMES), std::end(COMMON_NAMES), key) != std::end(COMMON_NAMES);
        if (!known) {
            throw TypeError(std::string(callable) + "() got an unexpected keyword argument '" + key + "'");
        }
    }
}

DrawingObjectOptions options(const core::Json& values, std::string_view default_name) {
    // The serialised form's readers apply; build that form's shape.
    core::Json form = core::Json::object();
    if (const auto* id = core::find_key(values, "object_id")) {
        form["object_id"] = *id;
    }
    if (const auto* metadata = core::find_key(values, "metadata")) {
        form["metadata"] = *metadata;
    }
    core::Json visibility = core::Json::object();
    for (const char* key : {"visible", "locked", "timeframe_visibility", "symbol_scope"}) {
        if (const auto* value = core::find_key(values, key)) {
            visibility[key] = *value;
        }
    }
    form["visibility"] = std::move(visibility);
    core::Json extensions = drawing_form::section(values, "extension_data");
    if (const auto* overrides = core::find_key(values, "property_overrides")) {
        extensions["_property_overrides"] = *overrides;
    }
    form["extensions"] = std::move(extensions);
    return drawing_form::read_options(form, default_name);
}

std::optional<double> optional_number(const core::Json& values, std::string_view key, std::string_view callable) {
    const core::Json* value = core::find_key(values, key);
    if (value == nullptr || value->is_null()) {
        return std::nullopt;
    }
    if (!value->is_number()) {
        throw TypeError(std::string(callable) + "() argument '" + std::string(key) + "' must be a number");
    }
    return value->get<double>();
}

double required_number(const core::Json& values, std::string_view key, std::string_view callable) {
    std::optional<double> number = optional_number(values, key, callable);
    if (!number) {
        throw TypeError(std::string(callable) + "() missing required argument: '" + std::string(key) + "'");
    }
    return *number;
}

void require_type(const core::Json& payload, std::string_view type_id, std::string_view message) {
    if (!payload.is_object()) {
        throw ValueError(std::string(message));
    }
    const core::Json* type = core::find_key(payload, "type_id");
    if (type == nullptr || type->is_null()) {
        return;
    }
    if (!type->is_string() || type->get<std::string>() != type_id) {
        throw ValueError(std::string(message));
    }
}

void require_stated_type(const core::Json& payload, std::string_view type_id, std::string_view message) {
    const core::Json* type = core::find_key(payload, "type_id");
    if (type == nullptr || !type->is_string() || type->get<std::string>() != type_id) {
        throw ValueError(std::string(message));
    }
}

void require_finite_geometry(std::initializer_list<double> values, std::string_view tool_name, bool preview) {
    for (const double value : values) {
        if (!std::isfinite(value)) {
            throw ValueError(std::string(tool_name) + (preview ? " preview" : "") + " geometry values must be finite");
        }
    }
}

core::Json editable_schema(std::initializer_list<std::pair<std::string_view, std::string_view>> entries) {
    core::Json schema = core::Json::object();
    for (const auto& [key, category] : entries) {
        schema[std::string(key)] = core::Json{{"category", category}, {"editable", true}};
    }
    return schema;
}

}  // namespace tav::drawing::drawing_values
