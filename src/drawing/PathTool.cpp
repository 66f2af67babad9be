// drawing/PathTool.cpp
#include "drawing/PathTool.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "drawing/DrawingErrors.hpp"
#include "drawing/drawing_tool_values.hpp"

namespace tav::drawing {

namespace {

constexpr std::string_view PATH_TOOL_NAME = "Path";
constexpr std::string_view HANDLE_PREFIX = "anchor_";

double anchor_number(const core::Json& value) {
    if (!value.is_number()) {
        throw ValueError("Path anchor values must be numbers");
    }
    return value.get<double>();
}

}  // namespace

const DrawingToolNames PathTool::NAMES{PATH_TYPE_ID, PATH_OBJECT_VERSION, "PathTool", PATH_TOOL_NAME};

const core::Json& path_property_schema() {
    static const core::Json schema = [] {
        core::Json rows = drawing_values::record_schema(PathAppearance::fields(), "appearance.", "Appearance");
        rows.update(drawing_values::editable_schema({{"visibility.visible", "Visibility"}, {"visibility.locked", "Visibility"}}));
        return rows;
    }();
    return schema;
}

PathTool::PathTool(std::vector<PathAnchor> anchors, DrawingObjectOptions options, PathAppearance appearance)
    : DrawingTool(std::move(options), std::move(appearance)) {
    restore_geometry({std::move(anchors)});
}

void PathTool::validate(const PathGeometry& geometry) {
    if (geometry.anchors.size() < PATH_MIN_ANCHORS) {
        throw ValueError("Path requires at least two anchors");
    }
    for (const PathAnchor& anchor : geometry.anchors) {
        if (!std::isfinite(anchor.time) || !std::isfinite(anchor.price)) {
            throw ValueError("Path anchors must be finite");
        }
    }
}

std::vector<PathAnchor> PathTool::anchors_from_json(const core::Json& anchors) {
    std::vector<PathAnchor> result;
    if (anchors.is_null()) {
        return result;
    }
    if (!anchors.is_array()) {
        throw ValueError("Path anchors must be a list");
    }
    result.reserve(anchors.size());
    for (const core::Json& entry : anchors) {
        if (entry.is_object()) {
            const core::Json* time = core::find_key(entry, "time");
            const core::Json* price = core::find_key(entry, "price");
            if (time == nullptr || price == nullptr) {
                throw ValueError("Path anchor needs a time and a price");
            }
            result.push_back({anchor_number(*time), anchor_number(*price)});
        } else if (entry.is_array() && entry.size() == 2) {
            result.push_back({anchor_number(entry[0]), anchor_number(entry[1])});
        } else {
            throw ValueError("Path anchor must be a map or a (time, price) pair");
        }
    }
    return result;
}

std::vector<std::string> PathTool::handle_ids() const {
    std::vector<std::string> ids;
    ids.reserve(anchors().size());
    for (std::size_t i = 0; i < anchors().size(); ++i) {
        ids.push_back(std::string(HANDLE_PREFIX) + std::to_string(i));
    }
    return ids;
}


std::int64_t PathTool::anchor_index(std::string_view handle_id) {
    if (!handle_id.starts_with(HANDLE_PREFIX)) {
        throw ValueError("unknown Path handle: " + std::string(handle_id));
    }
    const std::string_view rest = handle_id.substr(HANDLE_PREFIX.size());
    std::int64_t index = 0;
    const char* first = rest.data();
    const char* last = rest.data() + rest.size();
    if (!rest.empty() && *first == '+') {
        ++first;  // a sign is part of a decimal integer; from_chars takes only '-'
    }
    const auto [end, error] = std::from_chars(first, last, index);
    if (rest.empty() || first == last || error != std::errc() || end != last) {
        throw ValueError("invalid literal for int() with base 10: '" + std::string(rest) + "'");
    }
    return index;
}

void PathTool::require_index(std::int64_t index) const {
    if (index < 0 || static_cast<std::uint64_t>(index) >= anchors().size()) {
        throw ValueError("unknown Path anchor index: " + std::to_string(index));
    }
}

bool PathTool::move_anchor(std::int64_t index, double x, double y) {
    if (locked) {
        return false;
    }
    require_index(index);
    PathGeometry candidate = geometry();
    candidate.anchors[static_cast<std::size_t>(index)] = {x, y};
    return set_geometry(candidate);
}

bool PathTool::insert_anchor(std::int64_t index, double x, double y) {
    if (locked) {
        return false;
    }
    const auto count = static_cast<std::int64_t>(anchors().size());
    const std::int64_t at = std::clamp<std::int64_t>(index, 0, count);
    PathGeometry candidate = geometry();
    candidate.anchors.insert(candidate.anchors.begin() + at, PathAnchor{x, y});
    return set_geometry(candidate);
}

bool PathTool::insert_anchor_between(std::int64_t segment_index, double x, double y) {
    return insert_anchor(segment_index + 1, x, y);
}

bool PathTool::delete_anchor(std::int64_t index) {
    if (locked || anchors().size() <= PATH_MIN_ANCHORS) {
        return false;
    }
    require_index(index);
    PathGeometry candidate = geometry();
    candidate.anchors.erase(candidate.anchors.begin() + index);
    return set_geometry(candidate);
}

bool PathTool::delete_anchor(std::string_view handle_id) {
    if (locked) {
        return false;
    }
    return delete_anchor(anchor_index(handle_id));
}

DrawingBounds PathTool::bounds() const {
    DrawingBounds b{anchors().front().time, anchors().front().time, anchors().front().price,
                    anchors().front().price};
    for (const PathAnchor& a : anchors()) {
        b.left = std::min(b.left, a.time);
        b.right = std::max(b.right, a.time);
        b.bottom = std::min(b.bottom, a.price);
        b.top = std::max(b.top, a.price);
    }
    return b;
}

bool PathTool::move_by(double dx, double dy) {
    PathGeometry moved = geometry();
    for (PathAnchor& a : moved.anchors) {
        a.time += dx;
        a.price += dy;
    }
    return set_geometry(moved);
}

bool PathTool::resize(std::string_view handle_id, double x, double y) {
    return move_anchor(anchor_index(handle_id), x, y);
}

std::vector<HitRegion> PathTool::hit_regions() const {
    const std::vector<PathAnchor>& points = anchors();
    std::vector<HitRegion> regions;
    regions.reserve(points.size() * 2);
    for (std::size_t i = 0; i < points.size(); ++i) {
        regions.push_back(handle_region(std::string(HANDLE_PREFIX) + std::to_string(i), points[i].time, points[i].price));
    }
    for (std::size_t i = 0; i + 1 < points.size(); ++i) {
        regions.push_back(segment_region("segment_" + std::to_string(i), "segment", 5,
                                         {points[i].time, points[i].price}, {points[i + 1].time, points[i + 1].price}));
    }
    // The body names the path as a whole; it is never hit by position.
    regions.push_back(area_region("path", "body", 10, HitRegion::Shape::NONE));
    return regions;
}

core::Json PathTool::render_model() const {
    core::Json points = core::Json::array();
    for (const PathAnchor& a : anchors()) {
        points.push_back(core::Json::array({a.time, a.price}));
    }
    core::Json model = core::Json::object();
    model["kind"] = "path";
    model["anchors"] = std::move(points);
    model["appearance"] = drawing_values::record_json(appearance(), PathAppearance::fields());
    return model;
}

core::Json PathTool::geometry_json() const {
    core::Json points = core::Json::array();
    for (const PathAnchor& a : anchors()) {
        points.push_back(core::Json{{"time", a.time}, {"price", a.price}});
    }
    return core::Json{{"anchors", std::move(points)}};
}

std::shared_ptr<PathTool> PathTool::from_dict(const core::Json& payload) {
    drawing_values::require_type(payload, PATH_TYPE_ID, "payload is not a Path V2 drawing");
    const core::Json& g = drawing_form::section(payload, "geometry");
    const core::Json* list = core::find_key(g, "anchors");
    std::vector<PathAnchor> anchors = list == nullptr ? std::vector<PathAnchor>{} : anchors_from_json(*list);
    auto appearance =
        drawing_values::read_record(drawing_form::section(payload, "appearance"), PathAppearance::fields(), "PathAppearance");
    return std::make_shared<PathTool>(std::move(anchors), drawing_form::read_options(payload, PATH_TOOL_NAME),
                                      std::move(appearance));
}

DrawingObjectPtr PathTool::create(const core::Json& values) {
    drawing_values::refuse_unknown_names(values, {"anchors"}, "PathTool");
    const core::Json* list = core::find_key(values, "anchors");
    if (list == nullptr) {
        throw TypeError("PathTool() missing required argument: 'anchors'");
    }
    auto appearance =
        drawing_values::read_record(drawing_form::section(values, "appearance"), PathAppearance::fields(), "PathAppearance");
    return std::make_shared<PathTool>(anchors_from_json(*list), drawing_values::options(values, PATH_TOOL_NAME),
                                      std::move(appearance));
}

void register_path_tool(DrawingToolRegistry& registry) {
    register_drawing_tool<PathTool>(
        registry, {2, "Lines", "P",
                   {"stroke", "locking", "movable", "resizable", "templates", "visibility", "multi_anchor",
                    "serialization", "editable_geometry"},
                   {}, path_property_schema(), {{PATH_ACTIVATION, "path", false}}});
}

}  // namespace tav::drawing
