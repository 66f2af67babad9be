// drawing/DrawingToolRegistry.cpp
#include "drawing/DrawingToolRegistry.hpp"

#include <algorithm>
#include <cctype>

#include "drawing/DrawingErrors.hpp"
#include "drawing/builtin_drawing_catalogue.hpp"

namespace tav::drawing {

void set_object_services(DrawingToolDefinitionFields& fields) {
    fields.render_compiler = [](const DrawingObject& item) { return item.render_model(); };
    fields.hit_region_provider = [](const DrawingObject& item) { return item.hit_regions(); };
    fields.serializer = [](const DrawingObject& item) { return item.to_dict(); };
}

namespace {

bool blank(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c) != 0; });
}

// Case-folding of the sort keys: ASCII letters only, which covers the
// categories and names of the tools.
std::string folded(std::string_view text) {
    std::string result(text);
    for (char& c : result) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return result;
}

}  // namespace

DrawingToolDefinition::DrawingToolDefinition(DrawingToolDefinitionFields fields) : f_(std::move(fields)) {
    if (f_.type_id.empty() || f_.type_id.find('.') == std::string::npos) {
        throw ValueError("drawing type_id must be a stable namespaced identifier");
    }
    if (blank(f_.category)) {
        throw ValueError("drawing category is required");
    }
    if (!f_.property_schema.is_object()) {
        throw ValueError("drawing property schema must be a map");
    }
}

DrawingToolActivation::DrawingToolActivation(DrawingToolActivationFields fields) : f_(std::move(fields)) {
    if (f_.activation_id.empty()) {
        throw ValueError("activation_id is required");
    }
    if (!f_.defaults.is_object()) {
        throw ValueError("activation defaults must be a map");
    }
}

void DrawingToolRegistry::register_definition(DrawingToolDefinition definition) {
    if (find_definition(definition.type_id()) != nullptr) {
        throw ValueError("drawing type already registered: " + definition.type_id());
    }
    definitions_.push_back(std::move(definition));
}

void DrawingToolRegistry::register_activation(DrawingToolActivation activation) {
    if (find_activation(activation.activation_id()) != nullptr) {
        throw ValueError("drawing activation already registered: " + activation.activation_id());
    }
    if (find_definition(activation.type_id()) == nullptr) {
        throw LookupError("drawing type is not registered: " + activation.type_id());
    }
    activations_.push_back(std::move(activation));
}

const DrawingToolDefinition* DrawingToolRegistry::find_definition(std::string_view type_id) const noexcept {
    auto found = std::find_if(definitions_.begin(), definitions_.end(),
                              [type_id](const auto& d) { return d.type_id() == type_id; });
    return found == definitions_.end() ? nullptr : &*found;
}

const DrawingToolActivation* DrawingToolRegistry::find_activation(std::string_view activation_id) const noexcept {
    auto found = std::find_if(activations_.begin(), activations_.end(),
                              [activation_id](const auto& a) { return a.activation_id() == activation_id; });
    return found == activations_.end() ? nullptr : &*found;
}

const DrawingToolDefinition& DrawingToolRegistry::definition(std::string_view type_id) const {
    if (const auto* found = find_definition(type_id)) {
        return *found;
    }
    throw LookupError("unknown drawing type: " + std::string(type_id));
}

const DrawingToolActivation& DrawingToolRegistry::activation(std::string_view activation_id) const {
    if (const auto* found = find_activation(activation_id)) {
        return *found;
    }
    throw LookupError("unknown drawing activation: " + std::string(activation_id));
}

core::Json DrawingToolRegistry::discovery_metadata(std::string_view activation_id) const {
    const DrawingToolActivation& a = activation(activation_id);
    const DrawingToolDefinition& d = definition(a.type_id());
    core::Json meta = core::Json::object();
    meta["tool_id"] = a.activation_id();
    meta["type_id"] = a.type_id();
    meta["display_name"] = a.display_name();
    meta["category"] = a.category().empty() ? d.category() : a.category();
    meta["icon"] = a.icon().empty() ? d.icon() : a.icon();
    meta["available"] = a.available() && d.available();
    meta["default_favorite"] = a.default_favorite();
    meta["interaction_mode"] = a.interaction_mode();
    return meta;
}

std::vector<core::Json> DrawingToolRegistry::catalogue(bool include_unavailable) const {
    struct Entry {
        std::string category;
        std::string name;
        core::Json meta;
    };
    std::vector<Entry> entries;
    for (const auto& a : activations_) {
        core::Json meta = discovery_metadata(a.activation_id());
        if (!include_unavailable && !meta["available"].get<bool>()) {
            continue;
        }
        entries.push_back({folded(meta["category"].get<std::string>()), folded(a.display_name()), std::move(meta)});
    }
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& l, const Entry& r) {
        return std::tie(l.category, l.name) < std::tie(r.category, r.name);
    });
    std::vector<core::Json> result;
    result.reserve(entries.size());
    for (auto& entry : entries) {
        result.push_back(std::move(entry.meta));
    }
    return result;
}

core::Json DrawingToolRegistry::merged_values(const DrawingToolActivation& activation,
                                              const core::Json& values) const {
    if (!values.is_object()) {
        throw ValueError("drawing values must be a map");
    }
    core::Json merged = activation.defaults();
    for (const auto& [key, value] : values.items()) {
        merged[key] = value;
    }
    return merged;
}

DrawingObjectPtr DrawingToolRegistry::create(std::string_view activation_id, const core::Json& values) const {
    const DrawingToolActivation& a = activation(activation_id);
    const DrawingToolDefinition& d = definition(a.type_id());
    if (!d.factory()) {
        throw ValueError("drawing type has no factory: " + d.type_id());
    }
    return d.factory()(merged_values(a, values));
}

DrawingObjectPtr DrawingToolRegistry::create_preview(std::string_view activation_id, const core::Json& values) const {
    const DrawingToolActivation& a = activation(activation_id);
    const DrawingToolDefinition& d = definition(a.type_id());
    const DrawingFactory& factory = d.preview_factory() ? d.preview_factory() : d.factory();
    if (!factory) {
        throw ValueError("drawing type has no factory: " + d.type_id());
    }
    DrawingObjectPtr item = factory(merged_values(a, values));
    item->set_interactive_preview(true);
    return item;
}

DrawingToolRegistry& drawing_tool_registry() {
    static DrawingToolRegistry& registry = [] () -> DrawingToolRegistry& {
        static DrawingToolRegistry instance;
        return register_builtin_drawing_tools(instance);
    }();
    return registry;
}

}  // namespace tav::drawing
