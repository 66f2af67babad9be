// drawing/DrawingTool.hpp
//
// What the built-in tools share above DrawingObject. A tool keeps a geometry
// record and an appearance record; this base holds both and gives them the
// same life on every tool: the interactive write `set_geometry` (refuses a
// locked drawing, checks, renews `updated_at`), the programmatic
// `restore_geometry` (checks only), the serialised form built from the
// records' field tables, and the restore in place from such a form. The tool
// adds its geometry rule (`check_geometry`), what it measures and draws
// (bounds, moves, handles, regions, render model) and its readers (`create`,
// `from_dict`).
//
// `register_drawing_tool` turns a tool's row of registry entries into its
// definition and activations, each added only where the registry lacks it.
#pragma once

#include <initializer_list>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/Json.hpp"
#include "drawing/DrawingErrors.hpp"
#include "drawing/DrawingObject.hpp"
#include "drawing/DrawingToolRegistry.hpp"
#include "drawing/drawing_tool_values.hpp"

namespace tav::drawing {

//! The names of a built-in tool.
struct DrawingToolNames {
    const std::string& type_id;     //!< with the version, the serialised form's
    int object_version;
    std::string_view class_name;    //!< the debug text's: "TrendLine"
    std::string_view display_name;  //!< a new drawing's name and the registry entries': "Trendline"
};

//! `Tool` derives from DrawingTool<Tool, ...>, has a static `NAMES` (a
//! DrawingToolNames or a row with the same fields) and offers `from_dict`,
//! which returns a `std::shared_ptr<Tool>`. A geometry or appearance record
//! offers its field table as `fields()`; a tool whose geometry has none (or
//! more than its table) declares its own `geometry_json`.
template <class Tool, class Geometry, class Appearance>
class DrawingTool : public DrawingObject {
public:
    using GeometryRecord = Geometry;
    using AppearanceRecord = Appearance;

    [[nodiscard]] const std::string& type_id() const override { return Tool::NAMES.type_id; }
    [[nodiscard]] int object_version() const override { return Tool::NAMES.object_version; }
    //! "<class name>(object_id='<id>')".
    [[nodiscard]] std::string debug_repr() const override {
        return std::string(Tool::NAMES.class_name) + "(object_id='" + object_id() + "')";
    }

    [[nodiscard]] const Geometry& geometry() const noexcept { return geometry_; }
    [[nodiscard]] const Appearance& appearance() const noexcept { return appearance_; }
    void set_appearance(Appearance appearance) { appearance_ = std::move(appearance); }

    //! The tool's geometry rule: raises its ValueError when `geometry` breaks it.
    virtual void check_geometry(const Geometry& geometry) const = 0;

    //! The interactive path: false when locked or unchanged; a refused
    //! geometry raises; renews `updated_at`.
    bool set_geometry(const Geometry& geometry) {
        if (locked) {
            return false;
        }
        check_geometry(geometry);
        if (geometry == geometry_) {
            return false;
        }
        geometry_ = geometry;
        touch_metadata();
        return true;
    }

    //! The programmatic path: checks and stores; no lock check, no metadata change.
    void restore_geometry(const Geometry& geometry) {
        check_geometry(geometry);
        geometry_ = geometry;
    }

    //! The "geometry" map of the serialised form (and of the registry's
    //! geometry behaviour): the record's fields by name.
    [[nodiscard]] core::Json geometry_json() const { return drawing_values::record_json(geometry_, Geometry::fields()); }

    //! The registry's property table: every field of the geometry, then of the
    //! appearance, editable.
    [[nodiscard]] static const core::Json& property_schema() {
        static const core::Json schema = drawing_values::records_schema(Geometry::fields(), Appearance::fields());
        return schema;
    }

    [[nodiscard]] core::Json to_dict() const override {
        return envelope(static_cast<const Tool&>(*this).geometry_json(),
                        drawing_values::record_json(appearance_, Appearance::fields()));
    }

    //! Keeps the object id and scene membership; unchanged when the form is refused.
    void restore_from_dict(const core::Json& payload) override {
        const std::shared_ptr<Tool> source = Tool::from_dict(payload);
        geometry_ = source->geometry();
        appearance_ = source->appearance();
        restore_own_fields(*source);
        copy_common_from(*source);
    }

protected:
    //! The geometry starts as the record's default; the tool's constructor
    //! sets it through `restore_geometry` once its own fields are in place.
    //! A new drawing is named after the tool's display name.
    DrawingTool(DrawingObjectOptions options, Appearance appearance)
        : DrawingObject(std::move(options), Tool::NAMES.display_name), appearance_(std::move(appearance)) {}

    //! `restore_geometry` of the geometry with one field replaced.
    void restore_field(double Geometry::*field, double value) {
        Geometry changed = geometry_;
        changed.*field = value;
        restore_geometry(changed);
    }

    //! `set_geometry`, with a refused geometry giving false instead of raising.
    bool try_set_geometry(const Geometry& geometry) {
        try {
            return set_geometry(geometry);
        } catch (const ValueError&) {
            return false;
        }
    }

    //! Takes what the tool keeps beyond its two records from `source`, a
    //! drawing just read from a serialised form.
    virtual void restore_own_fields(const Tool& /*source*/) {}

private:
    Geometry geometry_{};
    Appearance appearance_;
};

//! A point region of kind "handle" at (time, price).
[[nodiscard]] inline HitRegion handle_region(std::string id, double time, double price, int priority = 1) {
    HitRegion region;
    region.id = std::move(id);
    region.kind = "handle";
    region.priority = priority;
    region.point = {time, price};
    return region;
}

//! A segment region from `start` to `end`.
[[nodiscard]] inline HitRegion segment_region(std::string id, std::string kind, int priority, ChartPoint start,
                                              ChartPoint end) {
    HitRegion region;
    region.id = std::move(id);
    region.kind = std::move(kind);
    region.priority = priority;
    region.shape = HitRegion::Shape::SEGMENT;
    region.start = start;
    region.end = end;
    return region;
}

//! A region over `area` (shape AREA), or one that only names a part (NONE).
[[nodiscard]] inline HitRegion area_region(std::string id, std::string kind, int priority, HitRegion::Shape shape,
                                           DrawingBounds area = {}) {
    HitRegion region;
    region.id = std::move(id);
    region.kind = std::move(kind);
    region.priority = priority;
    region.shape = shape;
    region.area = area;
    return region;
}

//! A handle that drags one anchor (time and price) of a geometry record.
template <class Geometry>
struct AnchorHandle {
    std::string_view id;
    std::string_view alias;  //!< the older id of the same handle
    double Geometry::*time;
    double Geometry::*price;
};

//! `geometry` with the anchor of `handle_id` (an id or alias of `handles`)
//! at (x, y); ValueError "unknown <tool_name> handle: <id>" for another id.
template <class Geometry>
[[nodiscard]] Geometry with_anchor_at(Geometry geometry, std::initializer_list<AnchorHandle<Geometry>> handles,
                                      std::string_view handle_id, double x, double y, std::string_view tool_name) {
    for (const AnchorHandle<Geometry>& handle : handles) {
        if (handle_id == handle.id || handle_id == handle.alias) {
            geometry.*handle.time = x;
            geometry.*handle.price = y;
            return geometry;
        }
    }
    throw ValueError("unknown " + std::string(tool_name) + " handle: " + std::string(handle_id));
}

//! One activation of a built-in tool.
struct DrawingToolActivationRow {
    const std::string& activation_id;
    std::string interaction_mode;
    bool default_favorite = false;
    std::string display_name{};  //!< empty: the tool's
    std::string icon{};          //!< empty: the tool's
    core::Json defaults = core::Json::object();
};

//! The registry entries of a built-in tool beyond what its class gives.
struct DrawingToolRow {
    int required_anchors = 0;
    std::string category;
    std::string icon;
    std::set<std::string> capabilities;
    std::vector<std::string> handle_ids;
    const core::Json& property_schema;
    std::vector<DrawingToolActivationRow> activations;
    DrawingFactory preview_factory{};
};

//! Registers the tool's definition (its type id and display name, factory
//! `Tool::create`, geometry behaviour `geometry_json`, the object's own
//! services) and each activation
//! (the definition's category; its name and icon unless the row gives its
//! own), every one only where the registry lacks it.
template <class Tool>
void register_drawing_tool(DrawingToolRegistry& registry, DrawingToolRow row) {
    const std::string display_name(Tool::NAMES.display_name);
    if (registry.find_definition(Tool::NAMES.type_id) == nullptr) {
        DrawingToolDefinitionFields d;
        d.type_id = Tool::NAMES.type_id;
        d.display_name = display_name;
        d.factory = &Tool::create;
        d.creation = DrawingCreationDescriptor{row.required_anchors, true, true};
        d.capabilities = std::move(row.capabilities);
        d.handle_ids = std::move(row.handle_ids);
        d.property_schema = row.property_schema;
        d.geometry_behavior = [](const DrawingObject& item) { return dynamic_cast<const Tool&>(item).geometry_json(); };
        set_object_services(d);
        d.preview_factory = std::move(row.preview_factory);
        d.category = row.category;
        d.icon = row.icon;
        registry.register_definition(DrawingToolDefinition(std::move(d)));
    }
    for (DrawingToolActivationRow& entry : row.activations) {
        if (registry.find_activation(entry.activation_id) != nullptr) {
            continue;
        }
        DrawingToolActivationFields a;
        a.activation_id = entry.activation_id;
        a.display_name = entry.display_name.empty() ? display_name : std::move(entry.display_name);
        a.type_id = Tool::NAMES.type_id;
        a.defaults = std::move(entry.defaults);
        a.category = row.category;
        a.icon = entry.icon.empty() ? row.icon : std::move(entry.icon);
        a.default_favorite = entry.default_favorite;
        a.interaction_mode = std::move(entry.interaction_mode);
        registry.register_activation(DrawingToolActivation(std::move(a)));
    }
}

}  // namespace tav::drawing
