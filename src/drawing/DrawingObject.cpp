// drawing/DrawingObject.cpp
#include "drawing/DrawingObject.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "core/IsoTime.hpp"
#include "core/NumberText.hpp"
#include "core/Uuid.hpp"
#include "drawing/DrawingErrors.hpp"
#include "drawing/SelectionManager.hpp"

namespace tav::drawing {

namespace {

core::Json object_or_empty(core::Json value, std::string_view what) {
    if (value.is_null()) {
        return core::Json::object();
    }
    if (!value.is_object()) {
        throw ValueError(std::string(what) + " must be a map");
    }
    return value;
}

}  // namespace

std::string drawing_timestamp_now() {
    const auto now = std::chrono::floor<core::Microseconds>(std::chrono::system_clock::now());
    return core::format_iso_utc(now, core::IsoPrecision::MICROSECONDS);
}

DrawingMetadata DrawingMetadata::fresh(std::string name) {
    DrawingMetadata metadata;
    metadata.name = std::move(name);
    metadata.created_at = drawing_timestamp_now();
    metadata.updated_at = metadata.created_at;
    return metadata;
}

DrawingObject::DrawingObject(DrawingObjectOptions options, std::string_view default_name)
    : visible(options.visible),
      locked(options.locked),
      timeframe_visibility(std::move(options.timeframe_visibility)),
      symbol_scope(std::move(options.symbol_scope)),
      object_id_(options.object_id.empty() ? core::random_uuid4() : std::move(options.object_id)),
      metadata_(options.metadata ? std::move(*options.metadata) : DrawingMetadata::fresh(std::string(default_name))),
      extension_data_(object_or_empty(std::move(options.extension_data), "extension_data")),
      property_overrides_(object_or_empty(std::move(options.property_overrides), "property_overrides")) {}

DrawingObject::~DrawingObject() = default;

const std::set<std::string>& DrawingObject::capabilities() const {
    static const std::set<std::string> none;
    return none;
}

std::string DrawingObject::debug_repr() const { return "<drawing object_id='" + object_id_ + "'>"; }

void DrawingObject::touch_metadata() { metadata_.updated_at = drawing_timestamp_now(); }

void DrawingObject::set_extension_data(core::Json data) {
    extension_data_ = object_or_empty(std::move(data), "extension_data");
}

void DrawingObject::set_property_overrides(core::Json overrides) {
    property_overrides_ = object_or_empty(std::move(overrides), "property_overrides");
}

void DrawingObject::set_property_override(const std::string& key, core::Json value) {
    property_overrides_[key] = std::move(value);
}

bool DrawingObject::selected() const { return selected(selection_manager()); }
bool DrawingObject::hovered() const { return hovered(selection_manager()); }
bool DrawingObject::selected(const SelectionManager& selection) const { return selection.is_selected(object_id_); }
bool DrawingObject::hovered(const SelectionManager& selection) const { return selection.is_hovered(object_id_); }
void DrawingObject::select() { selection_manager().select_only(object_id_); }
void DrawingObject::deselect() { selection_manager().remove(object_id_); }

void DrawingObject::set_hovered(bool flag) {
    SelectionManager& selection = selection_manager();
    if (flag) {
        selection.set_hovered(object_id_);
    } else if (selection.is_hovered(object_id_)) {
        selection.set_hovered(std::nullopt);
    }
}

void DrawingObject::add_to_chart(DrawingItemHost& chart) { chart.addItem(shared_from_this()); }
void DrawingObject::remove_from_chart(DrawingItemHost& chart) { chart.removeItem(shared_from_this()); }

core::Json DrawingObject::envelope(core::Json geometry, core::Json appearance) const {
    core::Json form = core::Json::object();
    form["type_id"] = type_id();
    form["object_version"] = object_version();
    form["object_id"] = object_id_;
    form["geometry"] = std::move(geometry);
    form["appearance"] = std::move(appearance);
    core::Json metadata = core::Json::object();
    metadata["name"] = metadata_.name;
    metadata["description"] = metadata_.description;
    metadata["tags"] = metadata_.tags;
    metadata["created_at"] = metadata_.created_at;
    metadata["updated_at"] = metadata_.updated_at;
    form["metadata"] = std::move(metadata);
    core::Json visibility = core::Json::object();
    visibility["visible"] = visible;
    visibility["locked"] = locked;
    visibility["timeframe_visibility"] = timeframe_visibility;
    visibility["symbol_scope"] = symbol_scope;
    form["visibility"] = std::move(visibility);
    core::Json extensions = core::Json::object();
    for (const auto& [key, value] : extension_data_.items()) {
        if (key != "_property_overrides") {
            extensions[key] = value;
        }
    }
    if (!property_overrides_.empty()) {
        extensions["_property_overrides"] = property_overrides_;
    }
    form["extensions"] = std::move(extensions);
    return form;
}

void DrawingObject::copy_common_from(const DrawingObject& other) {
    metadata_ = other.metadata_;
    visible = other.visible;
    locked = other.locked;
    timeframe_visibility = other.timeframe_visibility;
    symbol_scope = other.symbol_scope;
    extension_data_ = other.extension_data_;
    property_overrides_ = other.property_overrides_;
}

namespace drawing_form {

namespace {

std::string as_text(const core::Json& value) {
    if (value.is_string()) {
        return value.get<std::string>();
    }
    if (value.is_number_float()) {
        return core::shortest_repr(value.get<double>());
    }
    if (value.is_boolean()) {
        return value.get<bool>() ? "True" : "False";
    }
    return core::dump_json(value);
}

std::vector<std::string> text_list(const core::Json& section, std::string_view key, bool convert) {
    std::vector<std::string> result;
    const core::Json* value = core::find_key(section, key);
    if (value == nullptr || value->is_null()) {
        return result;
    }
    if (!value->is_array()) {
        throw ValueError(std::string(key) + " must be a list");
    }
    for (const auto& entry : *value) {
        if (!convert && !entry.is_string()) {
            throw ValueError(std::string(key) + " must be a list of text");
        }
        result.push_back(as_text(entry));
    }
    return result;
}

}  // namespace

const core::Json& section(const core::Json& payload, std::string_view key) {
    static const core::Json empty = core::Json::object();
    const core::Json* value = core::find_key(payload, key);
    if (value == nullptr || value->is_null()) {
        return empty;
    }
    if (!value->is_object()) {
        throw ValueError(std::string(key) + " must be a map");
    }
    return *value;
}

double required_number(const core::Json& section, std::string_view key) {
    const core::Json* value = core::find_key(section, key);
    if (value == nullptr) {
        throw LookupError(std::string(key));
    }
    if (!value->is_number()) {
        throw ValueError(std::string(key) + " must be a number");
    }
    return value->get<double>();
}

void refuse_unknown_fields(const core::Json& section, std::span<const std::string_view> known,
                           std::string_view record_name) {
    for (const auto& [key, value] : section.items()) {
        if (std::find(known.begin(), known.end(), key) == known.end()) {
            throw ValueError(std::string(record_name) + " has no field '" + key + "'");
        }
    }
}

std::string text_field(const core::Json& section, std::string_view key, std::string fallback) {
    const core::Json* value = core::find_key(section, key);
    if (value == nullptr || value->is_null()) {
        return fallback;
    }
    if (!value->is_string()) {
        throw ValueError(std::string(key) + " must be text");
    }
    return value->get<std::string>();
}

bool flag_field(const core::Json& section, std::string_view key, bool fallback) {
    const core::Json* value = core::find_key(section, key);
    if (value == nullptr || value->is_null()) {
        return fallback;
    }
    if (!value->is_boolean()) {
        throw ValueError(std::string(key) + " must be true or false");
    }
    return value->get<bool>();
}

int whole_number(const core::Json& section, std::string_view key, int fallback, double low, double high) {
    const core::Json* value = core::find_key(section, key);
    if (value == nullptr || !value->is_number()) {
        return fallback;
    }
    const double number = value->get<double>();
    if (!std::isfinite(number)) {
        return fallback;
    }
    // Fractions are cut towards zero, as the property editor stores them.
    return static_cast<int>(std::trunc(std::clamp(number, low, high)));
}

double clamped_number(const core::Json& section, std::string_view key, double fallback, double low, double high) {
    const core::Json* value = core::find_key(section, key);
    if (value == nullptr || value->is_null()) {
        return fallback;
    }
    if (!value->is_number()) {
        throw ValueError(std::string(key) + " must be a number");
    }
    const double number = value->get<double>();
    if (!std::isfinite(number)) {
        return fallback;
    }
    return std::clamp(number, low, high);
}

DrawingObjectOptions read_options(const core::Json& payload, std::string_view default_name) {
    DrawingObjectOptions options;
    if (const core::Json* id = core::find_key(payload, "object_id"); id != nullptr && !id->is_null()) {
        options.object_id = as_text(*id);
    }

    const core::Json& metadata = section(payload, "metadata");
    refuse_unknown_fields(metadata, {"name", "description", "tags", "created_at", "updated_at"}, "metadata");
    DrawingMetadata record = DrawingMetadata::fresh(std::string(default_name));
    record.name = text_field(metadata, "name", record.name);
    record.description = text_field(metadata, "description", record.description);
    record.tags = text_list(metadata, "tags", false);
    record.created_at = text_field(metadata, "created_at", record.created_at);
    record.updated_at = text_field(metadata, "updated_at", record.updated_at);
    options.metadata = std::move(record);

    const core::Json& visibility = section(payload, "visibility");
    options.visible = flag_field(visibility, "visible", true);
    options.locked = flag_field(visibility, "locked", false);
    options.timeframe_visibility = text_list(visibility, "timeframe_visibility", true);
    options.symbol_scope = text_field(visibility, "symbol_scope", "");

    const core::Json& extensions = section(payload, "extensions");
    for (const auto& [key, value] : extensions.items()) {
        if (key != "_property_overrides") {
            options.extension_data[key] = value;
        }
    }
    options.property_overrides = section(extensions, "_property_overrides");
    return options;
}

}  // namespace drawing_form

}  // namespace tav::drawing
