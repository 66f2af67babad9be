// drawing/FibonacciTool.cpp
#include "drawing/FibonacciTool.hpp"

#include <algorithm>
#include <string>
#include <variant>

#include "drawing/FibonacciExtension.hpp"
#include "drawing/FibonacciRetracement.hpp"
#include "drawing/drawing_tool_values.hpp"
#include "drawing/fibonacci_levels.hpp"

namespace tav::drawing {

template <class Tool, class Geometry>
FibonacciTool<Tool, Geometry>::FibonacciTool(DrawingObjectOptions options, const std::vector<double>& levels,
                                             FibonacciRetracementAppearance appearance)
    : DrawingTool<Tool, Geometry, FibonacciRetracementAppearance>(std::move(options), std::move(appearance)),
      enabled_levels_(Tool::validated_levels(levels)) {}

template <class Tool, class Geometry>
DrawingObjectPtr FibonacciTool<Tool, Geometry>::create(const core::Json& values) {
    const std::string_view callable = Tool::NAMES.class_name;
    std::vector<std::string> names;
    for (std::size_t i = 0; i < Geometry::fields().size(); ++i) {
        names.push_back((i % 2 == 0 ? "x" : "y") + std::to_string(i / 2 + 1));
    }
    std::vector<std::string_view> known(names.begin(), names.end());
    known.push_back("enabled_levels");
    drawing_values::refuse_unknown_names(values, known, callable);
    Geometry geometry;
    for (std::size_t i = 0; i < names.size(); ++i) {
        geometry.*std::get<double Geometry::*>(Geometry::fields()[i].member) =
            drawing_values::required_number(values, names[i], callable);
    }
    const std::vector<double> levels = fibonacci_levels::named_list(values, Tool::NAMES.default_levels);
    return std::make_shared<Tool>(
        geometry, levels, drawing_values::options(values, Tool::NAMES.display_name),
        FibonacciRetracementAppearance::from_json(drawing_form::section(values, "appearance")));
}

template <class Tool, class Geometry>
std::shared_ptr<Tool> FibonacciTool<Tool, Geometry>::from_dict(const core::Json& payload) {
    drawing_values::require_stated_type(payload, Tool::NAMES.type_id,
                                        "payload is not a " + std::string(Tool::NAMES.display_name) + " V2 drawing");
    const Geometry geometry =
        drawing_values::read_required_numbers(drawing_form::section(payload, "geometry"), Geometry::fields());
    std::vector<double> levels =
        fibonacci_levels::read_list(core::find_key(payload, "enabled_levels")).value_or(Tool::NAMES.default_levels);
    FibonacciRetracementAppearance appearance =
        FibonacciRetracementAppearance::from_json(drawing_form::section(payload, "appearance"));
    return std::make_shared<Tool>(geometry, levels, drawing_form::read_options(payload, Tool::NAMES.display_name),
                                  std::move(appearance));
}

template <class Tool, class Geometry>
std::vector<double> FibonacciTool<Tool, Geometry>::validated_levels(const std::vector<double>& values) {
    return fibonacci_levels::validated(values, Tool::NAMES.display_name);
}

template <class Tool, class Geometry>
const core::Json& FibonacciTool<Tool, Geometry>::property_schema() {
    static const core::Json schema = [] {
        // The level fill is not offered here.
        core::Json rows = drawing_values::record_schema(
            drawing_values::line_appearance_fields<FibonacciRetracementAppearance>(), "appearance.", "Appearance");
        rows.update(drawing_values::editable_schema({{"appearance.label_visible", "Labels"},
                                                     {"appearance.label_position", "Labels"},
                                                     {"enabled_levels", "Levels"},
                                                     {"visibility.visible", "Visibility"},
                                                     {"visibility.locked", "Visibility"}}));
        return rows;
    }();
    return schema;
}

template <class Tool, class Geometry>
bool FibonacciTool<Tool, Geometry>::set_enabled_levels(const std::vector<double>& levels) {
    std::vector<double> checked = Tool::validated_levels(levels);
    if (checked == enabled_levels_) {
        return false;
    }
    enabled_levels_ = std::move(checked);
    this->touch_metadata();
    return true;
}

template <class Tool, class Geometry>
std::vector<DerivedLevel> FibonacciTool<Tool, Geometry>::derived_levels() const {
    const double origin = level_origin();
    const double swing = level_swing();
    std::vector<DerivedLevel> levels;
    levels.reserve(enabled_levels_.size());
    for (double ratio : enabled_levels_) {
        levels.push_back({fibonacci_levels::level_key(ratio), ratio, fibonacci_levels::level_label(ratio),
                          origin + swing * ratio, true});
    }
    return levels;
}

template <class Tool, class Geometry>
DrawingBounds FibonacciTool<Tool, Geometry>::bounds() const {
    const double origin = level_origin();
    const double swing = level_swing();
    double bottom = origin + swing * enabled_levels_.front();
    double top = bottom;
    for (double ratio : enabled_levels_) {
        const double price = origin + swing * ratio;
        bottom = std::min(bottom, price);
        top = std::max(top, price);
    }
    const auto [left, right] = time_span();
    return {left, right, bottom, top};
}

template <class Tool, class Geometry>
core::Json FibonacciTool<Tool, Geometry>::to_dict() const {
    return fibonacci_levels::with_enabled_levels(DrawingTool<Tool, Geometry, FibonacciRetracementAppearance>::to_dict(),
                                                 enabled_levels_);
}

template <class Tool, class Geometry>
void FibonacciTool<Tool, Geometry>::append_level_regions(std::vector<HitRegion>& regions) const {
    const auto [left, right] = time_span();
    for (const DerivedLevel& level : derived_levels()) {
        regions.push_back(segment_region("level_" + level.key, "derived_level", 5, {left, level.price},
                                         {right, level.price}));
    }
}

template <class Tool, class Geometry>
core::Json FibonacciTool<Tool, Geometry>::render_model() const {
    core::Json model = core::Json::object();
    model["kind"] = Tool::NAMES.kind;
    add_render_anchors(model);
    core::Json levels = core::Json::array();
    for (const DerivedLevel& level : derived_levels()) {
        levels.push_back(core::Json{{"key", level.key},
                                    {"ratio", level.ratio},
                                    {"label", level.label},
                                    {"price", level.price},
                                    {"visible", level.visible}});
    }
    model["levels"] = std::move(levels);
    model["appearance"] = this->appearance().to_json();
    return model;
}

template <class Tool, class Geometry>
void FibonacciTool<Tool, Geometry>::register_tool(DrawingToolRegistry& registry, std::vector<std::string> handle_ids,
                                                  const std::string& activation_id) {
    register_drawing_tool<Tool>(
        registry, {Tool::NAMES.required_anchors, "Fibonacci", std::string(Tool::NAMES.icon),
                   {"labels", "stroke", "locking", "movable", "resizable", "templates", "visibility", "serialization",
                    "derived_geometry", "editable_geometry"},
                   std::move(handle_ids), property_schema(),
                   {{activation_id, std::string(Tool::NAMES.kind), false}}});
}

template class FibonacciTool<FibonacciRetracement, FibonacciRetracementGeometry>;
template class FibonacciTool<FibonacciExtension, FibonacciExtensionGeometry>;

}  // namespace tav::drawing
