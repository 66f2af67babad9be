// drawing/AxisLine.hpp
//
// A line across the whole chart at one value of one axis: the horizontal
// line holds a price, the vertical line a time (logical x). The two are the
// same tool turned a quarter: this template gives both their geometry rule,
// moves, handles, regions, render model, readers and registration from a row
// of names, so each keeps only its own records and accessor names.
//
// The line has no extent along its own direction, so `bounds()` reports 0.0
// for that axis (the chart reserves no space for it) while `hit_bounds()`
// spans the whole axis.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Json.hpp"
#include "drawing/DrawingTool.hpp"

namespace tav::drawing {

//! Which value an axis line holds.
enum class LineAxis { PRICE, TIME };

//! The names and texts that tell the two axis lines apart; the first four
//! are those of every tool (DrawingToolNames).
struct AxisLineNames {
    const std::string& type_id;
    int object_version;
    std::string_view class_name;    //!< "HorizontalLine": messages, debug text, record names
    std::string_view display_name;  //!< "Horizontal Line": metadata, menus, messages
    const std::string& activation_id;
    LineAxis axis;
    std::string_view value_key;     //!< the geometry field: "price"
    std::string_view alias_key;     //!< the other name of the value: "y"
    std::string_view handle_id;     //!< "price_handle"
    std::string_view line_alias;    //!< the older id of the line region: "hline"
    std::string_view kind;          //!< the line region's kind and the render model's: "horizontal_line"
    std::string_view icon;
    std::string_view interaction_mode;
    //! Older forms kept the value under the alias at the top level; a form
    //! without any value, or with one that is no number, raises TypeError.
    bool older_alias_forms;
};

//! `Tool` has a static `NAMES` row, a one-field geometry record and a line
//! appearance record.
template <class Tool, class Geometry, class Appearance>
class AxisLine : public DrawingTool<Tool, Geometry, Appearance> {
public:
    //! ValueError "<display name> <value> must be finite".
    static void validate(const Geometry& geometry);
    void check_geometry(const Geometry& geometry) const override { validate(geometry); }

    //! The registry factory: named values "<value>" (or "<alias>") and the common options.
    [[nodiscard]] static DrawingObjectPtr create(const core::Json& values);
    //! ValueError "payload is not a <display name> V2 drawing" for another
    //! type. The value comes from the geometry map, else the top level (and,
    //! with older alias forms, the alias at the top level).
    [[nodiscard]] static std::shared_ptr<Tool> from_dict(const core::Json& payload);
    //! Registers the line's definition and activation where missing.
    static void register_tool(DrawingToolRegistry& registry);

    [[nodiscard]] std::vector<std::string> handle_ids() const override;

    [[nodiscard]] double value() const noexcept {
        const auto& [held] = this->geometry();
        return held;
    }
    //! The creation preview's follow-the-pointer call: the interactive write.
    bool setValue(double value) { return set_value(value); }

    [[nodiscard]] DrawingBounds bounds() const override;
    [[nodiscard]] DrawingBounds hit_bounds() const override;
    //! Moves along the line's axis; the other delta is ignored.
    bool move_by(double dx, double dy) override;
    //! The handle, "line" or the older line id: the value follows the
    //! point's coordinate on the line's axis; ValueError "unknown <display
    //! name> handle: <id>" otherwise. A non-finite coordinate fails.
    bool resize(std::string_view handle_id, double x, double y) override;
    //! The handle, then the line.
    [[nodiscard]] std::vector<HitRegion> hit_regions() const override;
    [[nodiscard]] core::Json render_model() const override;

protected:
    //! The value, or `alias` when the value is absent. ValueError "<class
    //! name> <value> is required" without both.
    AxisLine(std::optional<double> value, std::optional<double> alias, DrawingObjectOptions options,
             Appearance appearance);

    //! The interactive path: false when locked or unchanged.
    bool set_value(double value) { return this->set_geometry(Geometry{value}); }
    //! The programmatic path: validated, no lock check, no metadata change.
    void restore_value(double value) { this->restore_geometry(Geometry{value}); }
};

}  // namespace tav::drawing
