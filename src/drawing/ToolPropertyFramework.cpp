// drawing/ToolPropertyFramework.cpp
#include "drawing/ToolPropertyFramework.hpp"

#include <algorithm>
#include <cctype>
#include <memory>

#include "drawing/DrawingCommandDispatcher.hpp"
#include "drawing/DrawingErrors.hpp"
#include "drawing/DrawingStateCommand.hpp"
#include "drawing/PropertyValidationError.hpp"
#include "drawing/fibonacci_level_text.hpp"
#include "drawing/property_value_conversion.hpp"

namespace tav::drawing {
namespace {

const std::string LEVELS_KEY = "enabled_levels";
const std::string GEOMETRY_KEY = "geometry";

bool mentions_anchor(std::string message) {
    std::transform(message.begin(), message.end(), message.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return message.find("anchor") != std::string::npos;
}

PropertyValues merged_over(const PropertyValues& current, const PropertyValues& clean) {
    PropertyValues merged = current;
    for (const auto& [key, value] : clean) {
        merged.set(key, value);
    }
    return merged;
}

const std::string& text_of(const PropertyValues& values, std::string_view key) { return values.at(key).as_text(); }

bool bool_of(const PropertyValues& values, std::string_view key) { return values.at(key).as_bool(); }

// The update time changes on every apply, also when two applies fall into
// the same microsecond: an edit that repeats the current values must still
// differ from the form before it.
void renew_update_time(DrawingObject& item, const std::string& previous) {
    item.touch_metadata();
    while (item.metadata().updated_at == previous) {
        item.touch_metadata();
    }
}

}  // namespace

std::vector<std::string> split_property_list(const std::string& text) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find(',', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::size_t a = start;
        std::size_t b = end;
        while (a < b && std::isspace(static_cast<unsigned char>(text[a]))) {
            ++a;
        }
        while (b > a && std::isspace(static_cast<unsigned char>(text[b - 1]))) {
            --b;
        }
        if (b > a) {
            parts.push_back(text.substr(a, b - a));
        }
        start = end + 1;
    }
    return parts;
}

std::string join_property_list(const std::vector<std::string>& parts) {
    std::string text;
    for (const auto& part : parts) {
        if (!text.empty()) {
            text += ", ";
        }
        text += part;
    }
    return text;
}

ToolPropertyFramework::ToolPropertyFramework(PropertyToolBinding binding) : binding_(std::move(binding)) {}

void ToolPropertyFramework::require_tool(const DrawingObject& item) const {
    if (!binding_.accepts(item)) {
        throw TypeError(binding_.tool_name + " properties need a " + binding_.tool_name + " drawing, not " +
                        item.debug_repr());
    }
}

PropertyValues ToolPropertyFramework::values(const DrawingObject& item) const {
    require_tool(item);
    PropertyValues gathered;
    binding_.read(item, gathered);
    const DrawingMetadata& metadata = item.metadata();
    gathered.set("metadata.name", metadata.name);
    gathered.set("metadata.description", metadata.description);
    gathered.set("metadata.tags", join_property_list(metadata.tags));
    gathered.set("metadata.created_at", metadata.created_at);
    gathered.set("metadata.updated_at", metadata.updated_at);
    gathered.set("visibility.visible", item.visible);
    gathered.set("visibility.locked", item.locked);
    gathered.set("visibility.timeframe_visibility", join_property_list(item.timeframe_visibility));
    gathered.set("visibility.symbol_scope", item.symbol_scope);

    PropertyValues ordered;
    for (const auto& d : binding_.schema) {
        const PropertyValue* value = gathered.find(d.key);
        ordered.set(d.key, value ? *value : PropertyValue{});
    }
    return ordered;
}

PropertyValues ToolPropertyFramework::validate(const DrawingObject& item, const PropertyValues& draft) const {
    require_tool(item);
    PropertyValues clean;
    PropertyValidationError::Errors errors;
    for (const auto& [key, raw] : draft) {
        const PropertyDescriptor* d = descriptor(key);
        if (d == nullptr || d->read_only) {
            continue;
        }
        if (binding_.levels && key == LEVELS_KEY) {
            try {
                const std::string text = raw.is_text() ? raw.as_text() : raw.text_form();
                clean.set(key, levels_to_text(parse_levels(text, *binding_.levels)));
            } catch (const core::Error& error) {
                errors.emplace_back(key, error.what());
            }
            continue;
        }
        auto outcome = property_conversion::convert(*d, raw, binding_.upper_case_colors);
        if (auto* value = std::get_if<PropertyValue>(&outcome)) {
            clean.set(key, std::move(*value));
        } else {
            errors.emplace_back(key, std::get<std::string>(outcome));
        }
    }

    const PropertyValues merged = merged_over(values(item), clean);
    std::string failure = binding_.geometry_error ? binding_.geometry_error(item, merged) : std::string();
    // The stored ratios are checked when they were made; only a draft's own
    // levels need the rule again, and those were parsed above.
    if (failure.empty() && binding_.levels && clean.contains(LEVELS_KEY)) {
        try {
            (void)parse_levels(text_of(clean, LEVELS_KEY), *binding_.levels);
        } catch (const core::Error& error) {
            failure = error.what();
        }
    }
    if (!failure.empty()) {
        const bool geometry = !binding_.levels || mentions_anchor(failure);
        errors.emplace_back(geometry ? GEOMETRY_KEY : LEVELS_KEY, failure);
    }
    if (!errors.empty()) {
        throw PropertyValidationError(std::move(errors));
    }
    return clean;
}

bool ToolPropertyFramework::apply(DrawingObject& item, const PropertyValues& draft, std::optional<std::string> label,
                                  bool record_command) const {
    const PropertyValues clean = validate(item, draft);
    if (clean.empty()) {
        return false;
    }
    DrawingObjectPtr owner = item.weak_from_this().lock();
    if (record_command && !owner) {
        throw ValueError("drawing object is required");
    }

    const core::Json before = item.to_dict();
    const std::string previous_update = item.metadata().updated_at;
    const PropertyValues merged = merged_over(values(item), clean);

    binding_.write_records(item, merged);

    DrawingMetadata metadata = item.metadata();
    metadata.name = text_of(merged, "metadata.name");
    metadata.description = text_of(merged, "metadata.description");
    metadata.tags = split_property_list(text_of(merged, "metadata.tags"));
    item.set_metadata(std::move(metadata));

    const bool was_locked = item.locked;
    if (binding_.write_geometry) {
        if (binding_.unlock_around_geometry) {
            item.locked = false;
        }
        binding_.write_geometry(item, merged);
    }
    if (binding_.levels && binding_.write_levels && clean.contains(LEVELS_KEY)) {
        binding_.write_levels(item, parse_levels(text_of(clean, LEVELS_KEY), *binding_.levels));
    }

    item.visible = bool_of(merged, "visibility.visible");
    item.locked = bool_of(merged, "visibility.locked");
    item.timeframe_visibility = split_property_list(text_of(merged, "visibility.timeframe_visibility"));
    item.symbol_scope = text_of(merged, "visibility.symbol_scope");

    for (const auto& [key, value] : clean) {
        item.set_property_override(key, value.to_json());
    }
    renew_update_time(item, previous_update);

    const core::Json after = item.to_dict();
    if (drawing_forms_equal(before, after)) {
        item.locked = was_locked;
        return false;
    }
    if (record_command) {
        auto command = std::make_shared<DrawingStateCommand>(owner, before, after, label.value_or(default_label()));
        drawing_command_dispatcher().execute(command, true);
    }
    return true;
}

}  // namespace tav::drawing
