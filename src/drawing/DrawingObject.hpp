// drawing/DrawingObject.hpp
//
// The surface every drawing offers: identity, the visibility and scope fields,
// metadata, the open extension bag and property overrides, selection through
// the selection manager, and the serialised envelope shared by all tools.
//
// Objects are passive: they change only when one of their operations is
// called. Geometry is in chart coordinates (logical x, price). Each tool keeps
// its own immutable geometry and appearance records; the interactive path
// (`set_geometry`) refuses locked objects and renews `updated_at`, the
// programmatic path (`restore_geometry`) does neither.
#pragma once

#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/Json.hpp"

namespace tav::drawing {

class DrawingScene;
class DrawingObject;
class SelectionManager;
struct DrawingTimeAnchors;

using DrawingObjectPtr = std::shared_ptr<DrawingObject>;

//! A point of the chart: logical x (fractional bar position) and price.
struct ChartPoint {
    double x = 0.0;
    double price = 0.0;
    bool operator==(const ChartPoint&) const = default;
};

//! Logical x extent and price extent of a drawing.
struct DrawingBounds {
    double left = 0.0;
    double right = 0.0;
    double bottom = 0.0;
    double top = 0.0;
    bool operator==(const DrawingBounds&) const = default;
};

//! One interactive region of a drawing, tool-neutral. A point region uses
//! `point`, a segment `start` and `end`, an area `area`. A horizontal line
//! spans the chart's width at `point.price`, a vertical line its height at
//! `point.x`; a handle of either sits at the middle of the visible range
//! along the line. A region without a position (NONE) only names a part.
struct HitRegion {
    enum class Shape { POINT, SEGMENT, AREA, HORIZONTAL_LINE, VERTICAL_LINE, NONE };

    std::string id;
    std::string kind;
    int priority = 0;
    Shape shape = Shape::POINT;
    ChartPoint point{};
    ChartPoint start{};
    ChartPoint end{};
    DrawingBounds area{};
    bool operator==(const HitRegion&) const = default;
};

//! Name, description, tags and the two ISO 8601 UTC times of a drawing.
struct DrawingMetadata {
    std::string name;
    std::string description;
    std::vector<std::string> tags;
    std::string created_at;
    std::string updated_at;
    bool operator==(const DrawingMetadata&) const = default;

    //! A record named `name`, created and updated now.
    [[nodiscard]] static DrawingMetadata fresh(std::string name);
};

//! The current UTC time as "YYYY-MM-DDTHH:MM:SS.ffffff+00:00".
[[nodiscard]] std::string drawing_timestamp_now();

//! The optional constructor arguments common to every tool. Unset fields take
//! the defaults: a new id, fresh metadata with the tool's own name, visible,
//! unlocked, no scope, empty bags.
struct DrawingObjectOptions {
    std::string object_id;
    std::optional<DrawingMetadata> metadata;
    bool visible = true;
    bool locked = false;
    std::vector<std::string> timeframe_visibility;
    std::string symbol_scope;
    core::Json extension_data = core::Json::object();
    core::Json property_overrides = core::Json::object();
};

//! Where a preview is shown while a drawing is being created (the chart).
class DrawingItemHost {
public:
    virtual ~DrawingItemHost() = default;
    virtual void addItem(const DrawingObjectPtr& item) = 0;
    virtual void removeItem(const DrawingObjectPtr& item) = 0;
};

class DrawingObject : public std::enable_shared_from_this<DrawingObject> {
public:
    virtual ~DrawingObject();
    DrawingObject(const DrawingObject&) = delete;
    DrawingObject& operator=(const DrawingObject&) = delete;

    // Class constants of the tool.
    [[nodiscard]] virtual const std::string& type_id() const = 0;
    [[nodiscard]] virtual int object_version() const { return 2; }
    [[nodiscard]] virtual std::vector<std::string> handle_ids() const = 0;
    //! The object's own capability set; empty means "those of its type's definition".
    [[nodiscard]] virtual const std::set<std::string>& capabilities() const;
    //! A short text naming the object in error messages.
    [[nodiscard]] virtual std::string debug_repr() const;
    //! True for objects built in their preview form (relaxed validation).
    [[nodiscard]] virtual bool is_preview() const { return false; }

    // Identity.
    [[nodiscard]] const std::string& object_id() const noexcept { return object_id_; }
    void set_object_id(std::string id) { object_id_ = std::move(id); }

    // Visibility and scope, edited directly by menus and property frameworks.
    bool visible = true;
    bool locked = false;
    std::vector<std::string> timeframe_visibility;
    std::string symbol_scope;

    [[nodiscard]] const DrawingMetadata& metadata() const noexcept { return metadata_; }
    void set_metadata(DrawingMetadata metadata) { metadata_ = std::move(metadata); }
    //! Renews `updated_at`.
    void touch_metadata();

    //! An open map that passes unchanged through every save and load.
    [[nodiscard]] const core::Json& extension_data() const noexcept { return extension_data_; }
    void set_extension_data(core::Json data);
    //! Property keys the property framework applied, with their values.
    [[nodiscard]] const core::Json& property_overrides() const noexcept { return property_overrides_; }
    void set_property_overrides(core::Json overrides);
    void set_property_override(const std::string& key, core::Json value);

    // The mark of a registry preview; the scene refuses to commit it.
    [[nodiscard]] bool interactive_preview() const noexcept { return interactive_preview_; }
    void set_interactive_preview(bool flag) noexcept { interactive_preview_ = flag; }
    //! `is_preview()` or the registry's preview mark.
    [[nodiscard]] bool counts_as_interactive_preview() const { return is_preview() || interactive_preview_; }

    //! The anchor record that places the drawing in time across candle
    //! sequences (drawing_persistence); null until first captured. It is not
    //! copied with the common fields: a pasted or duplicated drawing has none.
    [[nodiscard]] const std::shared_ptr<const DrawingTimeAnchors>& time_price_anchors() const noexcept {
        return time_price_anchors_;
    }
    void set_time_price_anchors(std::shared_ptr<const DrawingTimeAnchors> anchors) noexcept {
        time_price_anchors_ = std::move(anchors);
    }

    //! The scene that holds the object, or nullptr.
    [[nodiscard]] DrawingScene* drawing_scene() const noexcept { return drawing_scene_; }

    // Selection, answered by the process-wide selection manager.
    [[nodiscard]] bool selected() const;
    [[nodiscard]] bool hovered() const;
    [[nodiscard]] bool selected(const SelectionManager& selection) const;
    [[nodiscard]] bool hovered(const SelectionManager& selection) const;
    void select();
    void deselect();
    void set_hovered(bool flag);

    // Geometry, per tool.
    [[nodiscard]] virtual DrawingBounds bounds() const = 0;
    //! The extent the hit regions cover; `bounds()` unless a tool reaches
    //! further (a line across the whole chart reports infinite ends here).
    [[nodiscard]] virtual DrawingBounds hit_bounds() const { return bounds(); }
    virtual bool move_by(double dx, double dy) = 0;
    virtual bool resize(std::string_view handle_id, double x, double y) = 0;
    [[nodiscard]] virtual std::vector<HitRegion> hit_regions() const = 0;
    [[nodiscard]] virtual core::Json render_model() const = 0;

    void add_to_chart(DrawingItemHost& chart);
    void remove_from_chart(DrawingItemHost& chart);

    // Serialised form.
    [[nodiscard]] virtual core::Json to_dict() const = 0;
    //! Restores this object in place from a serialised form; keeps its own id
    //! and scene membership. Unchanged when the form is refused.
    virtual void restore_from_dict(const core::Json& payload) = 0;

protected:
    DrawingObject(DrawingObjectOptions options, std::string_view default_name);

    //! The envelope of `to_dict` around a tool's geometry and appearance.
    [[nodiscard]] core::Json envelope(core::Json geometry, core::Json appearance) const;
    //! Copies every common field but the id and the scene mark from `other`.
    void copy_common_from(const DrawingObject& other);

private:
    friend class DrawingScene;

    std::string object_id_;
    DrawingMetadata metadata_;
    core::Json extension_data_;
    core::Json property_overrides_;
    bool interactive_preview_ = false;
    DrawingScene* drawing_scene_ = nullptr;
    std::shared_ptr<const DrawingTimeAnchors> time_price_anchors_;
};

//! Reading the common parts of a serialised form, shared by the tools' `from_dict`.
namespace drawing_form {

//! The map under `key`, or an empty map when absent; ValueError when not a map.
[[nodiscard]] const core::Json& section(const core::Json& payload, std::string_view key);
//! The number under `key` of a section; LookupError with the key when absent.
[[nodiscard]] double required_number(const core::Json& section, std::string_view key);
//! The common constructor options from "object_id", "metadata", "visibility"
//! and "extensions"; absent fields take their defaults, metadata named
//! `default_name`. A metadata field the record lacks fails.
[[nodiscard]] DrawingObjectOptions read_options(const core::Json& payload, std::string_view default_name);
//! A number of the appearance map clamped to [low, high]; `fallback` when the
//! value is absent or not finite. ValueError when it is no number.
[[nodiscard]] double clamped_number(const core::Json& appearance, std::string_view key, double fallback,
                                    double low, double high);
//! A text of the appearance map; `fallback` when absent. ValueError when no text.
[[nodiscard]] std::string text_field(const core::Json& appearance, std::string_view key, std::string fallback);
//! A flag of a map; `fallback` when absent. ValueError when not true or false.
[[nodiscard]] bool flag_field(const core::Json& section, std::string_view key, bool fallback);
//! A whole number of a map, cut towards zero and kept within [low, high];
//! `fallback` when the value is absent, no number or not finite. Never
//! refuses: a stored precision of any kind still lets a drawing show.
[[nodiscard]] int whole_number(const core::Json& section, std::string_view key, int fallback, double low,
                               double high);
//! Refuses keys of `section` outside `known`.
void refuse_unknown_fields(const core::Json& section, std::span<const std::string_view> known,
                           std::string_view record_name);
inline void refuse_unknown_fields(const core::Json& section, std::initializer_list<std::string_view> known,
                                  std::string_view record_name) {
    refuse_unknown_fields(section, std::span<const std::string_view>(known.begin(), known.size()), record_name);
}

}  // namespace drawing_form

}  // namespace tav::drawing
