// drawing/PathTool.hpp
//
// The path: a polyline through two or more anchors (logical x, price) in
// drawing order. Anchors are edited one at a time by index or by handle id
// ("anchor_" and the index); an edit that would leave fewer than two anchors
// is refused.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/Json.hpp"
#include "drawing/LineAppearance.hpp"
#include "drawing/DrawingTool.hpp"

namespace tav::drawing {

inline const std::string PATH_TYPE_ID = "annotation.path";
inline const std::string PATH_ACTIVATION = "path";
inline constexpr int PATH_OBJECT_VERSION = 2;
inline constexpr std::size_t PATH_MIN_ANCHORS = 2;

struct PathAnchor {
    double time = 0.0;
    double price = 0.0;
    bool operator==(const PathAnchor&) const = default;
};

struct PathGeometry {
    std::vector<PathAnchor> anchors;
    bool operator==(const PathGeometry&) const = default;
};

struct PathAppearance : LineAppearance<PathAppearance> {
    PathAppearance() : LineAppearance("#4FC3F7") {}
};

class PathTool final : public DrawingTool<PathTool, PathGeometry, PathAppearance> {
public:
    static const DrawingToolNames NAMES;

    //! ValueError "Path requires at least two anchors" or "Path anchors must be finite".
    explicit PathTool(std::vector<PathAnchor> anchors, DrawingObjectOptions options = {},
                      PathAppearance appearance = {});

    static void validate(const PathGeometry& geometry);
    void check_geometry(const PathGeometry& geometry) const override { validate(geometry); }

    //! Anchors of a list whose entries are maps with "time" and "price" or
    //! (time, price) pairs. ValueError for another shape.
    [[nodiscard]] static std::vector<PathAnchor> anchors_from_json(const core::Json& anchors);
    //! The registry factory: named values "anchors" and the common options.
    [[nodiscard]] static DrawingObjectPtr create(const core::Json& values);
    //! ValueError "payload is not a Path V2 drawing" for another type; a
    //! missing anchor list reads as no anchors.
    [[nodiscard]] static std::shared_ptr<PathTool> from_dict(const core::Json& payload);

    //! "anchor_0", "anchor_1", ... one per anchor.
    [[nodiscard]] std::vector<std::string> handle_ids() const override;

    [[nodiscard]] const std::vector<PathAnchor>& anchors() const noexcept { return geometry().anchors; }
    [[nodiscard]] const std::vector<PathAnchor>& points() const noexcept { return geometry().anchors; }
    //! {"anchors": [{"time", "price"}, ...]}.
    [[nodiscard]] core::Json geometry_json() const;

    //! The index of a handle id: text "anchor_<n>". ValueError "unknown Path
    //! handle: <value>" for another prefix, "invalid literal for int() with
    //! base 10: '<rest>'" for a rest that is no decimal integer.
    [[nodiscard]] static std::int64_t anchor_index(std::string_view handle_id);

    //! ValueError "unknown Path anchor index: <index>" outside the list.
    bool move_anchor(std::int64_t index, double x, double y);
    //! The index is clamped to 0 .. anchor count.
    bool insert_anchor(std::int64_t index, double x, double y);
    //! Splits segment `segment_index` with a new anchor.
    bool insert_anchor_between(std::int64_t segment_index, double x, double y);
    //! False when locked or when only PATH_MIN_ANCHORS remain; ValueError
    //! "unknown Path anchor index: <index>" outside the list.
    bool delete_anchor(std::int64_t index);
    bool delete_anchor(std::string_view handle_id);

    [[nodiscard]] DrawingBounds bounds() const override;
    bool move_by(double dx, double dy) override;
    //! `move_anchor` at the handle's index.
    bool resize(std::string_view handle_id, double x, double y) override;
    [[nodiscard]] std::vector<HitRegion> hit_regions() const override;
    [[nodiscard]] core::Json render_model() const override;

private:
    void require_index(std::int64_t index) const;
};

//! The registry's property table: property key to its settings, every entry editable.
[[nodiscard]] const core::Json& path_property_schema();

//! Registers the path's definition and activation where missing.
void register_path_tool(DrawingToolRegistry& registry);

}  // namespace tav::drawing
