// drawing/DrawingToolRegistry.hpp
//
// Resolves a drawing type id to its behaviour and lists the tools a user can
// pick. A definition describes one drawing type; an activation is one entry of
// the menus and toolbars (a type may have several). Entries are only ever
// added, in registration order; a failed registration changes nothing.
//
// Named values handed to factories are a JSON object (keyword name to value),
// so defaults and caller values overlay key by key.
#pragma once

#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/Json.hpp"
#include "drawing/DrawingObject.hpp"

namespace tav::drawing {

//! Builds an object from named values; the tool's validation errors propagate.
using DrawingFactory = std::function<DrawingObjectPtr(const core::Json& values)>;
using DrawingObjectService = std::function<core::Json(const DrawingObject&)>;
using HitRegionService = std::function<std::vector<HitRegion>(const DrawingObject&)>;

//! How a type is created interactively.
struct DrawingCreationDescriptor {
    int required_anchors = 0;
    bool supports_preview = true;
    bool keep_drawing_supported = true;
};

//! The fields of a definition; validated when the definition is built.
struct DrawingToolDefinitionFields {
    std::string type_id;
    std::string display_name;
    DrawingFactory factory;
    DrawingCreationDescriptor creation{};
    std::set<std::string> capabilities;
    std::vector<std::string> handle_ids;
    //! Property key to its settings ("category" and "editable" or "read_only").
    core::Json property_schema = core::Json::object();
    DrawingObjectService geometry_behavior;
    DrawingObjectService render_compiler;
    HitRegionService hit_region_provider;
    DrawingObjectService serializer;
    DrawingFactory preview_factory;
    std::string category = "Custom Tools";
    std::string icon = "\u2022";
    bool available = true;
};

//! Renders, hit-tests and serialises through the object's own methods: the
//! services every built-in tool uses.
void set_object_services(DrawingToolDefinitionFields& fields);

//! One drawing type.
class DrawingToolDefinition {
public:
    //! ValueError "drawing type_id must be a stable namespaced identifier"
    //! (empty or undotted) or "drawing category is required" (blank).
    explicit DrawingToolDefinition(DrawingToolDefinitionFields fields);

    [[nodiscard]] const std::string& type_id() const noexcept { return f_.type_id; }
    [[nodiscard]] const std::string& display_name() const noexcept { return f_.display_name; }
    [[nodiscard]] const DrawingFactory& factory() const noexcept { return f_.factory; }
    [[nodiscard]] const DrawingCreationDescriptor& creation() const noexcept { return f_.creation; }
    [[nodiscard]] const std::set<std::string>& capabilities() const noexcept { return f_.capabilities; }
    [[nodiscard]] const std::vector<std::string>& handle_ids() const noexcept { return f_.handle_ids; }
    [[nodiscard]] const core::Json& property_schema() const noexcept { return f_.property_schema; }
    [[nodiscard]] const DrawingObjectService& geometry_behavior() const noexcept { return f_.geometry_behavior; }
    [[nodiscard]] const DrawingObjectService& render_compiler() const noexcept { return f_.render_compiler; }
    [[nodiscard]] const HitRegionService& hit_region_provider() const noexcept { return f_.hit_region_provider; }
    [[nodiscard]] const DrawingObjectService& serializer() const noexcept { return f_.serializer; }
    [[nodiscard]] const DrawingFactory& preview_factory() const noexcept { return f_.preview_factory; }
    [[nodiscard]] const std::string& category() const noexcept { return f_.category; }
    [[nodiscard]] const std::string& icon() const noexcept { return f_.icon; }
    [[nodiscard]] bool available() const noexcept { return f_.available; }

private:
    DrawingToolDefinitionFields f_;
};

//! The fields of an activation; validated when the activation is built.
struct DrawingToolActivationFields {
    std::string activation_id;
    std::string display_name;
    std::string type_id;
    //! Named values passed to the factory before the caller's own.
    core::Json defaults = core::Json::object();
    std::string category;  //!< empty: the definition's
    std::string icon = "\u2022";
    bool available = true;
    bool default_favorite = false;
    std::string interaction_mode;
};

//! One user-discoverable tool.
class DrawingToolActivation {
public:
    //! ValueError "activation_id is required" when the id is empty.
    explicit DrawingToolActivation(DrawingToolActivationFields fields);

    [[nodiscard]] const std::string& activation_id() const noexcept { return f_.activation_id; }
    [[nodiscard]] const std::string& display_name() const noexcept { return f_.display_name; }
    [[nodiscard]] const std::string& type_id() const noexcept { return f_.type_id; }
    [[nodiscard]] const core::Json& defaults() const noexcept { return f_.defaults; }
    [[nodiscard]] const std::string& category() const noexcept { return f_.category; }
    [[nodiscard]] const std::string& icon() const noexcept { return f_.icon; }
    [[nodiscard]] bool available() const noexcept { return f_.available; }
    [[nodiscard]] bool default_favorite() const noexcept { return f_.default_favorite; }
    [[nodiscard]] const std::string& interaction_mode() const noexcept { return f_.interaction_mode; }

private:
    DrawingToolActivationFields f_;
};

class DrawingToolRegistry {
public:
    DrawingToolRegistry() = default;
    DrawingToolRegistry(const DrawingToolRegistry&) = delete;
    DrawingToolRegistry& operator=(const DrawingToolRegistry&) = delete;

    //! ValueError "drawing type already registered: <type_id>".
    void register_definition(DrawingToolDefinition definition);
    //! ValueError "drawing activation already registered: <id>" (checked
    //! first), LookupError "drawing type is not registered: <type_id>".
    void register_activation(DrawingToolActivation activation);

    //! LookupError "unknown drawing type: <type_id>".
    [[nodiscard]] const DrawingToolDefinition& definition(std::string_view type_id) const;
    //! LookupError "unknown drawing activation: <activation_id>".
    [[nodiscard]] const DrawingToolActivation& activation(std::string_view activation_id) const;
    //! The definition, or nullptr when the type is not registered.
    [[nodiscard]] const DrawingToolDefinition* find_definition(std::string_view type_id) const noexcept;
    [[nodiscard]] const DrawingToolActivation* find_activation(std::string_view activation_id) const noexcept;

    //! "tool_id", "type_id", "display_name", "category", "icon", "available",
    //! "default_favorite", "interaction_mode", in that order.
    [[nodiscard]] core::Json discovery_metadata(std::string_view activation_id) const;
    //! Discovery metadata of every activation, sorted stably by case-folded
    //! (category, display name).
    [[nodiscard]] std::vector<core::Json> catalogue(bool include_unavailable = true) const;

    //! A committed object: the activation's defaults overlaid by `values`.
    [[nodiscard]] DrawingObjectPtr create(std::string_view activation_id,
                                          const core::Json& values = core::Json::object()) const;
    //! As `create`, through the preview factory when there is one, marked as
    //! an interactive preview.
    [[nodiscard]] DrawingObjectPtr create_preview(std::string_view activation_id,
                                                  const core::Json& values = core::Json::object()) const;

    [[nodiscard]] const std::vector<DrawingToolDefinition>& definitions() const noexcept { return definitions_; }
    [[nodiscard]] const std::vector<DrawingToolActivation>& activations() const noexcept { return activations_; }

private:
    [[nodiscard]] core::Json merged_values(const DrawingToolActivation& activation, const core::Json& values) const;

    std::vector<DrawingToolDefinition> definitions_;
    std::vector<DrawingToolActivation> activations_;
};

//! The process-wide registry, holding the built-in tools from its first use.
[[nodiscard]] DrawingToolRegistry& drawing_tool_registry();

}  // namespace tav::drawing
